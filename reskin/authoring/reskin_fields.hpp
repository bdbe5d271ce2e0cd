#pragma once

#include <optional>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/core/color.hpp"
#include "engine/render/texture.hpp"
#include "reskin/authoring/reskinScripts.hpp"

// C++ has no reflection over static fields, so the reskin records describe themselves here:
// each record's class annotations and its public static fields in declaration order, each field
// with its annotations and the storage it writes. The annotations are built from the plain
// annotation table of reskin/runtime/reskin_slot_table.hpp, which the build tooling reads too.

/// A field's annotation.
using FieldAnnotation = std::variant<reskinScripts::FieldSprite, reskinScripts::FieldSpritesFolder,
                                     reskinScripts::FieldColor>;

/// A record's annotation.
using ClassAnnotation = std::variant<reskinScripts::ReskinClass, IconRunTimeDataClassAtt>;

/// The storage of a static field: a sprite, a sprite list or an optional colour.
using SpriteList = std::optional<std::vector<engine::sprite_ptr>>;
using FieldTarget = std::variant<engine::sprite_ptr*, SpriteList*, engine::optional_color*>;

/// One public static field of a record.
struct ReskinFieldInfo {
    std::string Name;
    std::vector<FieldAnnotation> Attributes;  // in the order they are attached
    FieldTarget Target;

    /// The first annotation of kind T, or null.
    template <class T>
    const T* attribute() const {
        for (const FieldAnnotation& a : Attributes) {
            if (const T* found = std::get_if<T>(&a)) {
                return found;
            }
        }
        return nullptr;
    }

    /// Writes the field; false (and nothing written) when the field holds another kind.
    bool set(const engine::sprite_ptr& value) const;
    bool set(const SpriteList& value) const;
    bool set(const engine::optional_color& value) const;
};

/// One record of the program, as the form generator enumerates it.
struct ReskinRecordInfo {
    std::string Name;
    /// The annotations the record carries itself (none of a base record's).
    std::vector<ClassAnnotation> ClassAttributes;
    std::vector<ReskinFieldInfo> Fields;  // in declaration order

    /// True when the record itself carries an annotation of the kind `class_type`.
    bool carries(std::type_index class_type) const;
};

/// The program's reskin records in order of definition: `RunTimeReskinData` (the game form)
/// and `IconRunTimeData` (the icon form).
const std::vector<ReskinRecordInfo>& reskin_records();
