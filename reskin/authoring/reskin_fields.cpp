/*
 * Turns the compile-time table of slot annotations into the record list a form is generated from,
 * and writes accepted values back into the reskin data. Each table row becomes a field description
 * that pairs its annotation with a typed pointer to the field's storage. The list is built once,
 * on first request; after that, `set` writes through the pointer and `carries` picks records by
 * the type of their class annotation.
 */
#include "reskin/authoring/reskin_fields.hpp"

#include <cassert>
#include <string_view>

#include "reskin/runtime/RunTimeReskinData.hpp"
#include "reskin/runtime/reskin_slot_table.hpp"

namespace {

using reskinScripts::FieldColor;
using reskinScripts::FieldSprite;
using reskinScripts::FieldSpritesFolder;

// Writes through the stored pointer, so a const field description still changes the record's data.
// Returns false and writes nothing when the target points to another type of field or is null.
template <class T, class V>
bool set_target(const FieldTarget& target, const V& value) {
    T* const* field = std::get_if<T*>(&target);
    if (field == nullptr || *field == nullptr) {
        return false;
    }
    **field = value;
    return true;
}

FieldTarget storage_of(std::string_view record, std::string_view field) {
    if (const std::optional<reskin_slot_target> slot = reskin_slot_of(record, field)) {
        return *slot;
    }
    assert(false && "a field of the annotation table has no storage in its record");
    // With asserts compiled out, the field gets a typed null pointer, which `set_target` refuses,
    // so setting it returns false.
    return static_cast<engine::sprite_ptr*>(nullptr);
}

FieldAnnotation annotation_of(const reskinScripts::slot_annotation& slot) {
    const std::string title(slot.title);
    switch (slot.kind) {
        case reskinScripts::slot_kind::sprite:
            return FieldSprite(title, slot.width, slot.height, std::string(slot.export_path));
        case reskinScripts::slot_kind::sprites_folder:
            return FieldSpritesFolder(title, slot.least_count, slot.width, slot.height,
                                      std::string(slot.export_path));
        case reskinScripts::slot_kind::color:
            // Colours leave the switch for the return below it, so every path returns a value;
            // their width, height and export path are not used.
            break;
    }
    return FieldColor(title, std::string(slot.prop_name));
}

ClassAnnotation class_annotation_of(const reskinScripts::record_annotation& record) {
    const std::string name(record.class_name);
    if (record.annotation == reskinScripts::record_class::icon) {
        return IconRunTimeDataClassAtt(name);
    }
    return reskinScripts::ReskinClass(name);
}

std::vector<ReskinRecordInfo> make_records() {
    std::vector<ReskinRecordInfo> records;
    for (const reskinScripts::record_annotation& record : reskinScripts::slot_records) {
        ReskinRecordInfo info{std::string(record.name), {class_annotation_of(record)}, {}};
        for (const reskinScripts::slot_annotation& slot : record.fields) {
            info.Fields.push_back({std::string(slot.name),
                                   {annotation_of(slot)},
                                   storage_of(record.name, slot.name)});
        }
        records.push_back(std::move(info));
    }
    return records;
}

}  // namespace

bool ReskinFieldInfo::set(const engine::sprite_ptr& value) const {
    return set_target<engine::sprite_ptr>(Target, value);
}

bool ReskinFieldInfo::set(const SpriteList& value) const {
    return set_target<SpriteList>(Target, value);
}

bool ReskinFieldInfo::set(const engine::optional_color& value) const {
    return set_target<engine::optional_color>(Target, value);
}

bool ReskinRecordInfo::carries(std::type_index class_type) const {
    for (const ClassAnnotation& a : ClassAttributes) {
        const bool same = std::visit(
            [&](const auto& annotation) {
                // Compares the type held in the variant, not its name:
                // `typeid(IconRunTimeDataClassAtt)` matches just the records marked as icon.
                return std::type_index(typeid(annotation)) == class_type;
            },
            a);
        if (same) {
            return true;
        }
    }
    return false;
}

const std::vector<ReskinRecordInfo>& reskin_records() {
    // Initialised once even if threads race here, so the returned reference stays valid until the
    // program exits.
    static const std::vector<ReskinRecordInfo> records = make_records();
    return records;
}
