#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/result.hpp"
#include "engine/ui/text.hpp"
#include "reskin/authoring/export_records.hpp"
#include "reskin/authoring/insertion_ordered_map.hpp"
#include "reskin/authoring/reskin_fields.hpp"
#include "reskin/authoring/widget_interfaces.hpp"

/// The authoring form: generates one input widget per annotated field of a reskin record, keeps
/// what each widget accepted in the record's field and in the export records, plays the game
/// with the new look, and exports a reskin package.
class MBPropsToFiles : public engine::component {
  public:
    // Set in the scene.
    /// Shows the export's messages.
    engine::text* importErr = nullptr;
    /// Its local position is where the first widget goes.
    engine::object* startPosition = nullptr;
    /// Holds the generated widgets; its height is set after generation.
    engine::object* generatedPanel = nullptr;
    /// Shows where the last package went; may be null.
    engine::text* exportInfo = nullptr;

    /// The widget template of each field annotation kind, by resource path.
    std::map<std::type_index, std::string> DataInput;
    insertion_ordered_map<IMBImageInput*, ExportCopyData> imagesPathes;
    insertion_ordered_map<IImagesFolderInput*, ExportCopyData> folderPathes;
    insertion_ordered_map<IColorPicker*, ExportStringPropData> stringsProps;

    std::string _out_put_ext;
    std::string _id_for_save;
    std::string _play_scene;
    std::int32_t _id_counter = 0;
    bool _is_started = false;
    std::string _lastExportPath;

    /// The records the form is generated from; null for the program's own (tests give others).
    const std::vector<ReskinRecordInfo>* records = nullptr;

    /// Switches reskin mode on and loads the widget templates.
    void start() override;
    bool IfStarted() const { return _is_started; }

    /// Builds the form for every record that carries the class annotation `class_type`.
    void GenerateUI(std::type_index class_type, std::string out_put_ext, std::string id_for_save,
                    std::string play_scene);
    /// Each creates one widget at (cur_x, cur_y) and returns its height.
    float processFieldImagePath(const ReskinFieldInfo& field,
                                const reskinScripts::FieldSprite& pathes_props, float cur_x,
                                float cur_y);
    float processFieldSpritesFolder(const ReskinFieldInfo& field,
                                    const reskinScripts::FieldSpritesFolder& sprites_folder_props,
                                    float cur_x, float cur_y);
    float processFieldColor(const ReskinFieldInfo& field,
                            const reskinScripts::FieldColor& color_props, float cur_x, float cur_y);
    /// The next widget id: `_id_for_save` followed by a count from 1.
    std::string getIdForSaving();

    /// Button actions.
    void Play();
    void Import();
    void Export();
    /// Checks that every widget holds a value, asks where to save and writes the package; done
    /// too when the dialog is cancelled, else the message.
    result<void> tryExport();

    /// Copies a file to `new_path`, making its folder when missing and replacing a file there.
    static result<void> copyFile(const std::filesystem::path& from,
                                 const std::filesystem::path& new_path);

    /// The widgets the form made, in form order.
    const std::vector<engine::object*>& widgets() const { return _widgets; }

    /// The preference key of the folder the last export wrote into ("export_folder" followed
    /// by the form's id prefix): the form's start removes what a killed export left there.
    static constexpr const char* EXPORT_FOLDER_KEY = "export_folder";
    std::string export_folder_key() const;

  private:
    engine::object* make_widget(std::type_index kind, float cur_x, float cur_y);
    static float height_of(const engine::object* widget);

    std::vector<engine::object*> _widgets;
};
