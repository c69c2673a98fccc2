// Renderer: draws an engine's frame with OpenGL ES 3.0 into the current GL context: the scene
// through the main camera (mesh renderers instanced by mesh and material, blob shadows,
// particles as billboards), then every canvas the UI system laid out (images with fills,
// texts in DejaVu, sliders, toggles, pressed buttons, the floating joystick). Screenshots
// read the frame back. The header names no GL type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Status.h"
#include "engine/scene/Engine.h"

namespace engine {

class UiSystem;

struct RendererOptions {
    /// DejaVu Sans and DejaVu Sans Bold (Debian's fonts-dejavu-core); a missing font is an
    /// error line and texts are left out, the rest still draws
    std::string font_regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string font_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    /// Instances whose world matrix is a turn about +y and a scale (the crowd) go as 16-byte
    /// records of position, heading and look; off, every instance sends its full matrix (the
    /// tests compare the two pictures)
    bool compact_instances = true;
};

/// What the last frame cost the GL API (the benchmark reports these).
struct RenderStats {
    int draw_calls = 0;
    /// program, vertex-array, texture, blend and depth switches
    int state_changes = 0;
    /// mesh instances drawn: enabled renderers inside the camera's view
    int mesh_instances = 0;
    /// enabled renderers left out because their bounds lie outside the camera's view
    int culled_instances = 0;
    /// of mesh_instances, those sent as compact records (position, heading, look)
    int compact_instances = 0;
    /// bytes of instance, shadow, particle and UI data handed to the GL this frame
    int64_t uploaded_bytes = 0;
    /// of uploaded_bytes, the mesh instances' records and the compact records' look table
    int64_t instance_bytes = 0;
    int shadows = 0;
    int particles = 0;
    int ui_vertices = 0;
    /// wall seconds spent in Render: building the frame and submitting it. A software GL
    /// (llvmpipe) shades vertices inside the draw calls, so this includes its vertex work
    double cpu_seconds = 0;
    /// the part of cpu_seconds in the renderer's own code (collecting objects, filling the
    /// instance and UI streams), without the GL calls: what a phone's CPU would spend
    double prepare_seconds = 0;
};

/// RGBA, 8 bits a channel, the top row first (as image files keep them).
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

/// Writes a PNG; the error names the file.
[[nodiscard]] Status WritePng(const std::string& path, const PixelImage& image);

class Renderer final : public IEngineSystem {
public:
    /// Needs a current GL ES 3.0 context (a Window) for its whole life. Joins `engine`'s systems
    /// after `ui`, so it draws what the UI system laid out in the same Render stage.
    [[nodiscard]] static Result<std::unique_ptr<Renderer>> Create(Engine& engine, UiSystem& ui,
                                                                  const RendererOptions& options = {});
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Draws the frame into the default framebuffer, the size of the engine's screen.
    void Render() override;
    const RenderStats& LastFrameStats() const { return stats_; }
    /// Off: Render does nothing (a headless run draws only the frames it takes pictures of).
    void SetDrawing(bool on) { drawing_ = on; }
    bool HasFont() const;
    /// Waits until the GL has finished the frame (benchmarks time the GPU part with it).
    void Finish() const;
    /// The pixels of the frame last drawn (before the buffers are swapped).
    PixelImage ReadPixels() const;

    struct Gl;

private:
    Renderer(Engine& engine, UiSystem& ui);
    void DrawScene();
    void CollectInstances();
    void CollectParticles();
    void DrawMeshes(int material, bool first_pass);
    void DrawShadows();
    void DrawParticles();
    void DrawUi();
    void SubmitUi();

    Engine& engine_;
    UiSystem& ui_;
    std::unique_ptr<Gl> gl_;
    RenderStats stats_;
    bool drawing_ = true;
};

}  // namespace engine
