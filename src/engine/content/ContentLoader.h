// Content loading: JSON scene files, template files and the build list (content/build.json),
// read into engine scenes through the components' FieldVisitor lists. The file format is
// described in src/engine/content/README.md.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/content/Json.h"
#include "engine/content/TypeRegistry.h"
#include "engine/core/Status.h"
#include "engine/scene/Engine.h"

namespace engine {

// kMaxContentDepth and kMaxContentBytes, the limits of every content file, are in Json.h.

/// Loads the scene and template files of one content folder into one engine. Every error
/// message names the file (as given, relative to the content folder), then the object path
/// ("Controller/Panel"), then the component field ("CPool.Items[1].Count"), then the fault.
///
/// Template files are loaded once for the run: their objects go into Engine::TemplateScene()
/// and later files listing them reuse what is there. Keep one loader per engine.
class ContentLoader {
public:
    /// `registry` must outlive the loader.
    ContentLoader(std::string content_dir, const TypeRegistry& registry);

    /// Fills `scene` from the scene file `file` (relative to the content folder), after loading
    /// the template files it lists. References are set only once every object of the file
    /// exists; the file's root objects are kept inactive until then, so no Awake sees a
    /// half-read object even when `scene` is already running. On error the scene may hold part
    /// of the file, its roots left inactive.
    Status LoadSceneFile(Engine& engine, Scene& scene, const std::string& file);

    /// Loads a template file (and the template files it lists) into the engine's template
    /// scene, unless it was loaded before. A file that failed gives the same error again.
    Status LoadTemplateFile(Engine& engine, const std::string& file);

    const std::string& ContentDir() const { return content_dir_; }

private:
    struct TemplateFile {
        bool loading = false;           // its load is under way (include cycles)
        std::string error;              // empty when it loaded
        std::vector<std::string> uses;  // the template files it lists
    };
    struct TemplateInfo {
        std::string file;
        Ref<SceneObject> object;
    };
    class FileLoad;

    Status LoadFile(Engine& engine, Scene& scene, const std::string& file, bool is_template);
    /// Adds `file` and every template file it lists (transitively) to `out`.
    void CollectVisible(const std::string& file, std::vector<std::string>& out) const;

    std::string content_dir_;
    const TypeRegistry& registry_;
    const Engine* engine_ = nullptr;  // the engine whose template scene holds `templates_`
    std::map<std::string, TemplateFile, std::less<>> template_files_;
    std::map<std::string, TemplateInfo, std::less<>> templates_;
};

/// Reads `content_dir`/build.json: {"scenes": [{"name": "Startup", "file": "scenes/startup.json"}]}
/// gives the build list in build-index order (SceneEntry::path is the file as written). Errors:
/// a missing or malformed file, no scenes, a duplicate or empty name, an unknown key.
Result<std::vector<SceneEntry>> LoadBuildList(const std::string& content_dir);

/// The scene loader the program passes to Engine::SetSceneLoader: each SceneEntry::path is a
/// scene file under `content_dir`. The loader keeps the template files it loaded for the run.
/// `registry` must outlive it.
SceneLoader MakeContentSceneLoader(std::string content_dir, const TypeRegistry& registry = TypeRegistry::Global());

/// `object` and its subtree in the scene-file object format (pretty-printed JSON), every field
/// written, for diagnostics. References are written as paths from the target's root object, or
/// as {"template": name} for a template root.
std::string DumpObject(const SceneObject& object);

}  // namespace engine
