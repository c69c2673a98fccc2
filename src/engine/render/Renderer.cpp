// Renderer over OpenGL ES 3.0: shaders, procedural mesh buffers, the instanced scene pass, blob
// shadows, particles, and the UI pass batched into one vertex stream over one font atlas.
#include "engine/render/Renderer.h"

#include <GLES3/gl3.h>
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/context/Context.h"
#include "engine/files/Files.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Meshes.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {

// --- the palette (docs: look-and-feel) ---
constexpr Color kBackground{0.090f, 0.102f, 0.129f, 1};  // around the arena: darker than the floor
constexpr Color kPanel{0.118f, 0.133f, 0.188f, 0.9f};    // #1E2230 at 90%
constexpr Color kAccent{1.0f, 0.835f, 0.290f, 1};        // #FFD54A
constexpr Color kTextShadow{0.04f, 0.05f, 0.07f, 0.6f};

// Scales brightness and leaves alpha alone, so a dimmed colour keeps its fade; nothing is clamped
// here, so a factor above 1 can push a channel past 1.
Color Rgb(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, c.a * a}; }

// Particle materials named "...Additive..." glow: they add light to what is behind them.
bool IsAdditiveParticleMaterial(const std::string& material) { return material.find("Additive") != std::string::npos; }

// --- shaders ---
constexpr const char* kMeshVs = R"(#version 300 es
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 i_m0;
layout(location = 3) in vec4 i_m1;
layout(location = 4) in vec4 i_m2;
layout(location = 5) in vec4 i_m3;
layout(location = 6) in vec4 i_base;
layout(location = 7) in vec4 i_emit;
layout(location = 8) in vec4 i_params;
layout(location = 9) in vec3 a_tint;
uniform mat4 u_view_proj;
out vec3 v_world;
out vec3 v_normal;
out vec3 v_base;
out vec3 v_emit;
out float v_smooth;
void main() {
    mat4 m = mat4(i_m0, i_m1, i_m2, i_m3);
    vec4 w = m * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_normal = mat3(m) * a_normal;
    v_base = i_base.rgb * a_tint;
    v_emit = i_emit.rgb;
    v_smooth = i_params.x;
    gl_Position = u_view_proj * w;
}
)";

// The crowd's instances: a world position, a heading about +y and a look (colours, smoothness
// and scale from a small per-frame table), 16 bytes instead of a 112-byte matrix record. The
// matrix is rebuilt here exactly as the general path's TRS would give it.
constexpr int kMaxLooks = 64;  // 3 vec4 each: fits the 256 vertex uniform vectors GL ES 3 guarantees
constexpr const char* kCompactVs = R"(#version 300 es
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec3 i_pos;
layout(location = 3) in uvec2 i_heading_look;
layout(location = 9) in vec3 a_tint;
uniform mat4 u_view_proj;
uniform vec4 u_looks[192];
out vec3 v_world;
out vec3 v_normal;
out vec3 v_base;
out vec3 v_emit;
out float v_smooth;
void main() {
    float a = float(i_heading_look.x) * (6.28318530718 / 65536.0);
    int l = int(i_heading_look.y) * 3;
    vec4 base = u_looks[l];
    vec3 s = u_looks[l + 2].xyz;
    float c = cos(a);
    float sn = sin(a);
    vec3 p = a_pos * s;
    vec3 w = i_pos + vec3(c * p.x + sn * p.z, p.y, c * p.z - sn * p.x);
    vec3 n = a_normal * s;
    v_world = w;
    v_normal = vec3(c * n.x + sn * n.z, n.y, c * n.z - sn * n.x);
    v_base = base.rgb * a_tint;
    v_emit = u_looks[l + 1].rgb;
    v_smooth = base.a;
    gl_Position = u_view_proj * vec4(w, 1.0);
}
)";
static_assert(kMaxLooks * 3 == 192, "the compact shader's look table holds kMaxLooks entries");

// u_shading picks the path: 1 returns base plus emission unlit, 2 adds a floor grid and then falls
// through to the lighting, and other values are only lit. The grid is brightest where x or z is an
// odd world coordinate: x = 1 gives fract(0.5) - 0.5 = 0, so lines lie 2 units apart. Smoothness
// moves the specular exponent from 8 to 96 and also scales the highlight, so 0 shows none.
constexpr const char* kMeshFs = R"(#version 300 es
precision mediump float;
uniform int u_shading;
uniform vec3 u_light_dir;
uniform vec3 u_eye;
uniform vec3 u_sky;
uniform vec3 u_ground;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_base;
in vec3 v_emit;
in float v_smooth;
out vec4 o_color;
void main() {
    vec3 base = v_base;
    if (u_shading == 1) { o_color = vec4(base + v_emit, 1.0); return; }
    if (u_shading == 2) {
        vec2 g = abs(fract(v_world.xz * 0.5) - 0.5);
        float line = 1.0 - smoothstep(0.0, 0.025, min(g.x, g.y));
        base = mix(base, base * 1.35, line * 0.7);
    }
    vec3 n = normalize(v_normal);
    float ndl = max(dot(n, u_light_dir), 0.0);
    vec3 ambient = mix(u_ground, u_sky, n.y * 0.5 + 0.5);
    vec3 v = normalize(u_eye - v_world);
    vec3 h = normalize(v + u_light_dir);
    float specular = pow(max(dot(n, h), 0.0), mix(8.0, 96.0, v_smooth)) * v_smooth * 0.45;
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.2;
    vec3 c = base * (ambient + ndl * vec3(0.8, 0.77, 0.72)) + vec3(specular) + rim * u_sky + v_emit;
    o_color = vec4(c, 1.0);
}
)";

// Blobs and particles share one corner quad; blobs lie on the floor, particles face the camera.
constexpr const char* kBlobVs = R"(#version 300 es
layout(location = 0) in vec2 a_corner;
layout(location = 2) in vec4 i_blob;
uniform mat4 u_view_proj;
out vec2 v_corner;
out float v_strength;
void main() {
    v_corner = a_corner;
    float r = i_blob.w;
    v_strength = clamp(1.0 - i_blob.y * 0.2, 0.25, 1.0);
    gl_Position = u_view_proj * vec4(i_blob.x + a_corner.x * r, 0.015, i_blob.z + a_corner.y * r, 1.0);
}
)";

constexpr const char* kBlobFs = R"(#version 300 es
precision mediump float;
in vec2 v_corner;
in float v_strength;
out vec4 o_color;
void main() {
    float d = length(v_corner);
    o_color = vec4(0.0, 0.0, 0.02, (1.0 - smoothstep(0.25, 1.0, d)) * 0.7 * v_strength);
}
)";

// The quad is spanned by the camera's right and up vectors, so it faces the view from wherever it
// is. Size is a full width: corners run from -1 to 1 and are multiplied by half of it, so a size
// of 2 covers 2 world units.
constexpr const char* kParticleVs = R"(#version 300 es
layout(location = 0) in vec2 a_corner;
layout(location = 2) in vec4 i_pos_size;
layout(location = 3) in vec4 i_color;
uniform mat4 u_view_proj;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_corner;
out vec4 v_color;
void main() {
    v_corner = a_corner;
    v_color = i_color;
    vec3 p = i_pos_size.xyz + (u_right * a_corner.x + u_up * a_corner.y) * (i_pos_size.w * 0.5);
    gl_Position = u_view_proj * vec4(p, 1.0);
}
)";

// The alpha falloff shapes both kinds of particle, because the blended and the additive blend
// functions both weight the source by its alpha. The core is solid to 0.45 of the radius and
// reaches zero at 1, before the quad's corners.
constexpr const char* kParticleFs = R"(#version 300 es
precision mediump float;
in vec2 v_corner;
in vec4 v_color;
out vec4 o_color;
void main() {
    float d = length(v_corner);
    o_color = vec4(v_color.rgb, v_color.a * (1.0 - smoothstep(0.45, 1.0, d)));
}
)";

// UI: one stream of triangles in screen pixels. Modes: 0 plain, 1 disc, 2 rounded rect (radius
// in uv.x), 3 glyph (atlas coverage), 4 ring (thickness in uv.x). Shapes are cut with a one-pixel
// smooth edge from the distance to the element's own rect, so fills keep the full shape.
constexpr const char* kUiVs = R"(#version 300 es
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_local_half;
layout(location = 4) in float a_mode;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_local_half;
flat out int v_mode;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_local_half = a_local_half;
    v_mode = int(a_mode + 0.5);
    gl_Position = vec4(a_pos / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kUiFs = R"(#version 300 es
precision mediump float;
uniform sampler2D u_font;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_local_half;
flat in int v_mode;
out vec4 o_color;
void main() {
    vec4 c = v_color;
    vec2 p = v_local_half.xy;
    vec2 half_size = v_local_half.zw;
    if (v_mode == 1) {
        c.a *= clamp(0.5 - (length(p) - min(half_size.x, half_size.y)), 0.0, 1.0);
    } else if (v_mode == 2) {
        float r = v_uv.x;
        vec2 q = abs(p) - (half_size - vec2(r));
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        c.a *= clamp(0.5 - d, 0.0, 1.0);
    } else if (v_mode == 3) {
        c.a *= texture(u_font, v_uv).r;
    } else if (v_mode == 4) {
        float r = min(half_size.x, half_size.y);
        float t = v_uv.x;
        float d = abs(length(p) - (r - t * 0.5)) - t * 0.5;
        c.a *= clamp(0.5 - d, 0.0, 1.0);
    }
    o_color = c;
}
)";

// Returns 0 on failure, a name GL never gives to a shader, after copying the driver's log into
// `error` and deleting the failed shader. On success the caller owns the shader, and `error` is
// left as it was.
GLuint Compile(GLenum type, const char* source, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Builds a linked program or an error naming the program and the stage that failed. Each failure
// path deletes what was created before it, so the caller has nothing to release unless it gets a
// program.
Result<GLuint> Program(const char* name, const char* vs, const char* fs) {
    std::string error;
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return Result<GLuint>::Error(std::string("renderer: the ") + name + " vertex shader: " + error);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return Result<GLuint>::Error(std::string("renderer: the ") + name + " fragment shader: " + error);
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // The shaders are still attached, so GL only marks them for deletion here and frees them
    // together with the program. That also covers a failed link, where deleting the program is
    // enough.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        glDeleteProgram(p);
        return Result<GLuint>::Error(std::string("renderer: the ") + name + " program: " + log);
    }
    return p;
}

// Left-handed view (+z forward) to GL clip space: depth near..far maps to -1..1.
Mat4 Projection(float fov_deg, float aspect, float n, float f) {
    // Entries are addressed as m[column][row], the order GL expects, which is why the matrices are
    // uploaded without a transpose. Needs aspect above zero and f different from n, as both are
    // divided by.
    Mat4 p;
    const float t = 1.0f / std::tan(fov_deg * kDegToRad * 0.5f);
    p.m[0][0] = t / aspect;
    p.m[1][1] = t;
    // With n = 1 and f = 3 these depth terms are 2 and -3: a point at z = 1 gives (2 - 3) / 1 = -1
    // and one at z = 3 gives (6 - 3) / 3 = 1. The 1 in m[2][3] copies view z into w for the
    // perspective divide, with a positive sign because the view looks along +z.
    p.m[2][2] = (f + n) / (f - n);
    p.m[2][3] = 1.0f;
    p.m[3][2] = -2.0f * f * n / (f - n);
    p.m[3][3] = 0.0f;
    return p;
}

// The six planes of a view-projection's clip volume (GL: -w..w on each axis), normalised so a
// sphere's distance to each is in world units.
struct Frustum {
    std::array<Vec4, 6> planes;

    explicit Frustum(const Mat4& vp) {
        const auto row = [&](int i) { return Vec4{vp.m[0][i], vp.m[1][i], vp.m[2][i], vp.m[3][i]}; };
        const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        const auto add = [](Vec4 a, Vec4 b, float k) {
            return Vec4{a.x + b.x * k, a.y + b.y * k, a.z + b.z * k, a.w + b.w * k};
        };
        planes = {add(r3, r0, 1), add(r3, r0, -1), add(r3, r1, 1), add(r3, r1, -1), add(r3, r2, 1), add(r3, r2, -1)};
        for (Vec4& p : planes) {
            const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            if (len > 0) p = {p.x / len, p.y / len, p.z / len, p.w / len};
        }
    }
    /// false only when the sphere lies wholly outside one plane (a sphere near a corner may pass)
    bool Sees(Vec3 c, float radius) const {
        for (const Vec4& p : planes)
            if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -radius) return false;
        return true;
    }
};

// Where a frame's scene pass looks from.
struct SceneView {
    Vec3 eye;
    Quat rotation;
    Mat4 view_proj;
};

/// A mesh's local bounding sphere, from its vertices.
struct MeshSphere {
    Vec3 centre;
    float radius = 0;
};

MeshSphere BoundingSphere(const std::vector<MeshVertex>& vertices) {
    if (vertices.empty()) return {};
    Vec3 lo = vertices[0].position, hi = lo;
    for (const MeshVertex& v : vertices) {
        lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
        hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
    }
    MeshSphere s{(lo + hi) * 0.5f, 0};
    for (const MeshVertex& v : vertices) s.radius = std::max(s.radius, (v.position - s.centre).Length());
    return s;
}

// Where an object's mesh sphere and origin are in the world, and its lossy scale: found by
// walking the parents with their local values, without the matrices only instances in view
// need (most of a horde is off screen, so this walk is most of the per-instance cost).
struct WorldSphere {
    Vec3 origin;
    Vec3 centre;
    float radius;
    Vec3 scale;  ///< the product of the local scales, as Transform::GetLossyScale
};

WorldSphere WorldSphereOf(const Transform& transform, const MeshSphere& bounds) {
    Vec3 origin{}, centre = bounds.centre, scale = Vec3::One();
    float grow = 1;  // bounds the world stretch: the product of each level's largest scale
    for (const Transform* t = &transform; t;) {
        const Vec3 s = t->GetLocalScale();
        const Quat q = t->GetLocalRotation();
        const Vec3 p = t->GetLocalPosition();
        origin = p + q * Scale(s, origin);
        centre = p + q * Scale(s, centre);
        scale = Scale(s, scale);
        grow *= std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        const SceneObject* parent = t->GetParent();
        t = parent ? &parent->GetTransform() : nullptr;
    }
    return {origin, centre, bounds.radius * grow, scale};
}

// One instance of the compact path.
struct CompactInstance {
    float x, y, z;
    uint16_t heading;  ///< turn about +y, 2 pi / 65536 a step (0.0055 degrees)
    uint16_t look;     ///< entry of the frame's look table
};
static_assert(sizeof(CompactInstance) == 16);

constexpr int kLookFloats = 12;  // base rgb + smoothness, emission rgb + 0, scale xyz + 0

// A world matrix that is a turn about +y and a scale on the local axes (the crowd's figures,
// pickups, the floor), as its heading and scale; anything tilted, sheared or mirrored is not.
bool AsHeadingAndScale(const Mat4& m, float& heading, Vec3& scale) {
    const float sx = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]);
    const float sz = std::sqrt(m.m[2][0] * m.m[2][0] + m.m[2][1] * m.m[2][1] + m.m[2][2] * m.m[2][2]);
    const float sy = m.m[1][1];
    if (sx < 1e-6f || sz < 1e-6f) return false;
    if (m.m[0][3] != 0 || m.m[1][3] != 0 || m.m[2][3] != 0 || m.m[3][3] != 1) return false;
    const float c = m.m[0][0] / sx, sn = -m.m[0][2] / sx;
    const float tol = 1e-4f * std::max({sx, std::fabs(sy), sz});
    if (std::fabs(m.m[0][1]) > tol || std::fabs(m.m[2][1]) > tol || std::fabs(m.m[1][0]) > tol ||
        std::fabs(m.m[1][2]) > tol || std::fabs(m.m[2][0] - sz * sn) > tol || std::fabs(m.m[2][2] - sz * c) > tol)
        return false;
    heading = std::atan2(sn, c);
    scale = {sx, sy, sz};
    return true;
}

uint16_t QuantiseHeading(float radians) {
    const long steps = std::lround(static_cast<double>(radians) * (65536.0 / (2.0 * 3.14159265358979323846)));
    return static_cast<uint16_t>(static_cast<unsigned long>(steps) & 0xFFFFu);
}

// Seven vec4 attributes, locations 2 to 8 in the mesh vertex shader. The pushes in DrawScene, the
// attribute loop in Create and this number have to change together, or instances after the first
// are read from the wrong offset.
constexpr int kInstanceFloats = 28;  // model matrix 16, base 4, emission 4, params 4
// One slot per MaterialShading value. The value itself is used as the second part of the group
// index, so a new shading kind needs this raised and an entry in kOrder, or its objects are not
// drawn properly.
constexpr int kMaterials = 3;
// Taken from the enum's last entry, so a new mesh kind gets its buffers, its groups and its draw
// loop without further edits here, as long as it is added before Count.
constexpr int kMeshes = static_cast<int>(MeshKind::Count);

// --- the font atlas ---
constexpr int kAtlasW = 1024, kAtlasH = 2048;
// Glyphs are rasterised once at this height and scaled when drawn: a 32 pixel text uses the factor
// 0.5. Larger texts magnify the baked bitmap and get softer.
constexpr float kBakePx = 64.0f;
// Covers code points 32 to 255; anything outside is replaced by '?' when a glyph is looked up,
// which is what keeps the index into the character table in range.
constexpr int kFirstChar = 32, kCharCount = 224;  // printable ASCII and Latin-1

// Placement data for one face inside the shared atlas; `chars` is indexed by code point minus
// kFirstChar. `loaded` is set last, after packing and metrics have succeeded, so a face that
// failed halfway is not used.
struct Font {
    std::array<stbtt_packedchar, kCharCount> chars{};
    float ascent = 0, descent = 0, line_gap = 0;  // pixels at kBakePx
    bool loaded = false;
};

// UTF-8 to code points; malformed bytes read as '?', so no text can break the layout.
uint32_t NextCodepoint(const std::string& s, size_t& i) {
    // The index is advanced past the lead byte at once, so each call consumes at least one byte
    // and the loops over a text end even on malformed input. Callers must pass an index below the
    // size.
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    // The lead byte tells how many continuation bytes follow; a stray continuation byte (0x80 to
    // 0xBF) gives -1 and reads as '?'.
    int extra = (b >= 0xF0) ? 3 : (b >= 0xE0) ? 2 : (b >= 0xC0) ? 1 : -1;
    if (extra < 0) return '?';
    // Keeps the payload bits of the lead byte: five for a two-byte sequence, four for three, three
    // for four. The bytes C3 A9 give 3, then 3 * 64 + 41 = 233, which is é.
    uint32_t cp = b & (0x3Fu >> extra);
    for (int k = 0; k < extra; ++k) {
        // A wrong byte is not consumed, so the next call starts at it. A sequence cut short before
        // a newline therefore never swallows that newline, and the line splitting in DrawUi stays
        // in step with the decoding.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

// The layout is sent to the GPU as it stands and described by offsetof in Create, so a change here
// needs the same change there and in the UI vertex shader. lx and ly are the position relative to
// the shape's centre, hx and hy its half size, all in pixels.
struct UiVertex {
    float x, y, u, v;
    float r, g, b, a;
    float lx, ly, hx, hy;
    float mode;
};

}  // namespace

// The uniforms the mesh fragment shader and either mesh vertex shader share.
struct MeshUniforms {
    GLint view_proj = -1, shading = -1, light = -1, eye = -1, sky = -1, ground = -1;
};

namespace {

// Mirrors in chunks that never move (transforms point into them), dense enough to read in order.
class MirrorStore {
public:
    size_t size() const { return size_; }
    PoseMirror& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
    void emplace_back() {
        if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<PoseMirror[]>(kChunk));
        ++size_;
    }
    /// the index of `m` here, or size() when it is not one of these
    size_t IndexOf(const PoseMirror* m) const {
        for (size_t c = 0; c < chunks_.size(); ++c) {
            const PoseMirror* first = chunks_[c].get();
            if (m >= first && m < first + kChunk) {
                const size_t i = c * kChunk + static_cast<size_t>(m - first);
                return i < size_ ? i : size_;
            }
        }
        return size_;
    }

private:
    static constexpr size_t kChunk = 1024;
    std::vector<std::unique_ptr<PoseMirror[]>> chunks_;
    size_t size_ = 0;
};

constexpr int kMirrorChain = 4;  // a renderer this far below its root or nearer is culled from mirrors

// What the renderer keeps of each listed renderer: the mirrors of its transform and each parent
// up to the root, and what of the renderer itself the culling reads. Most of a horde is off
// screen, and such a renderer is culled from this record and its mirrors alone (a conservative
// sphere holding every mesh, and the exact blob); neither it nor its objects are read.
struct CullRecord {
    MeshRenderer* renderer = nullptr;
    std::array<uint32_t, kMirrorChain> chain{};  ///< its transform's mirror first
    int depth = 0;      ///< 0: deeper than the chain holds (or not mirrored): tested by the objects
    bool blob = false;  ///< casts a blob, as `cast_shadow` and the mesh were when the record was made
    float shadow_radius = 0;
};

struct CullState {
    MirrorStore mirrors;
    std::vector<Transform*> mirror_of;  // per mirror: its transform while held
    std::vector<uint32_t> mirror_refs;  // per mirror: records holding it
    std::vector<uint32_t> free_mirrors;
    std::vector<CullRecord> records, old_records;  // parallel to the engine's list of renderers
    uint64_t revision = ~uint64_t{0};
    float any_reach = 0;  // how far from its origin any mesh reaches: a renderer's mesh may change unseen
};

uint32_t HoldMirror(CullState& cs, Transform& t) {
    if (const PoseMirror* m = t.GetPoseMirror(); m && m->alive) {  // this keeper's own, if it is
        const auto held = static_cast<uint32_t>(cs.mirrors.IndexOf(m));
        if (held < cs.mirrors.size() && cs.mirror_of[held] == &t) {
            ++cs.mirror_refs[held];
            return held;
        }
    }
    uint32_t slot;
    if (!cs.free_mirrors.empty()) {
        slot = cs.free_mirrors.back();
        cs.free_mirrors.pop_back();
    } else {
        slot = static_cast<uint32_t>(cs.mirrors.size());
        cs.mirrors.emplace_back();
        cs.mirror_of.push_back(nullptr);
        cs.mirror_refs.push_back(0);
    }
    cs.mirror_of[slot] = &t;
    cs.mirror_refs[slot] = 1;
    t.SetPoseMirror(&cs.mirrors[slot]);
    return slot;
}

void ReleaseMirror(CullState& cs, uint32_t slot) {
    if (--cs.mirror_refs[slot] > 0) return;
    if (cs.mirrors[slot].alive) cs.mirror_of[slot]->SetPoseMirror(nullptr);
    cs.mirror_of[slot] = nullptr;
    cs.free_mirrors.push_back(slot);
}

void Release(CullState& cs, CullRecord& c) {
    for (int i = 0; i < c.depth; ++i) ReleaseMirror(cs, c.chain[static_cast<size_t>(i)]);
    c.depth = 0;
}

// (Re)makes a record from the renderer and its objects, holding their mirrors.
void Remake(CullState& cs, CullRecord& c, MeshRenderer& r) {
    Release(cs, c);
    c.renderer = &r;
    c.blob = r.cast_shadow && r.mesh != MeshKind::Quad;
    c.shadow_radius = r.shadow_radius;
    int depth = 1;
    for (const Transform* t = &r.GetTransform(); t->GetParent(); t = &t->GetParent()->GetTransform()) ++depth;
    if (depth > kMirrorChain) return;
    Transform* t = &r.GetTransform();
    for (int i = 0; i < depth; ++i, t = t->GetParent() ? &t->GetParent()->GetTransform() : nullptr)
        c.chain[static_cast<size_t>(i)] = HoldMirror(cs, *t);
    c.depth = depth;
}

}  // namespace

struct Renderer::Gl {
    GLuint mesh_program = 0, compact_program = 0, blob_program = 0, particle_program = 0, ui_program = 0;
    MeshUniforms mesh_uniforms, compact_uniforms;
    GLint compact_looks = -1;
    GLint blob_view_proj = -1, particle_view_proj = -1, particle_right = -1, particle_up = -1;
    GLint ui_screen = -1, ui_font = -1;
    // per mesh: its welded vertices and indices, a VAO for the matrix records and one for the
    // compact records over the same buffers, and the bounds the culling tests
    std::array<GLuint, kMeshes> mesh_vao{}, compact_vao{}, mesh_vbo{}, mesh_ebo{};
    std::array<GLsizei, kMeshes> mesh_indices{};
    std::array<MeshSphere, kMeshes> mesh_bounds{};
    GLuint instance_vbo = 0, compact_vbo = 0;
    bool compact = true;
    SceneView view;  // this frame's
    GLuint corner_vbo = 0, blob_vao = 0, particle_vao = 0, blob_vbo = 0, particle_vbo = 0;
    GLuint ui_vao = 0, ui_vbo = 0, font_texture = 0;
    std::array<Font, 2> fonts;  // regular, bold

    // per-frame scratch, reserved once and reused: no allocation per frame in steady play
    std::array<std::vector<float>, kMeshes * kMaterials> groups;
    std::array<std::vector<CompactInstance>, kMeshes * kMaterials> compact_groups;
    std::vector<float> looks;  // kLookFloats an entry, at most kMaxLooks entries
    int last_look = -1;
    std::vector<float> blobs, particles, glow_particles;
    CullState cull;
    std::vector<UiVertex> ui;
    struct StickCentre {
        const Joystick* joystick;
        Vec2 centre;
    };
    std::vector<StickCentre> sticks;  // where each floating stick's finger landed
    GLuint bound_program = 0, bound_vao = 0;
    int blend = -1, depth = -1;
    // Points at the renderer's statistics and is null until Render sets it. The helpers below
    // write through it, so they must not be called before that.
    RenderStats* stats = nullptr;

    void UseProgram(GLuint p) {
        if (p == bound_program) return;
        glUseProgram(p);
        bound_program = p;
        ++stats->state_changes;
    }
    void BindVao(GLuint v) {
        if (v == bound_vao) return;
        glBindVertexArray(v);
        bound_vao = v;
        ++stats->state_changes;
    }
    void Blend(bool on) {
        if (blend == static_cast<int>(on)) return;
        on ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        blend = on;
        ++stats->state_changes;
    }
    void Depth(bool test, bool write) {
        // Packs both flags in one number so one comparison covers them: test and write is 3, test
        // only is 1, neither is 0.
        const int want = (test ? 1 : 0) | (write ? 2 : 0);
        if (depth == want) return;
        test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        depth = want;
        ++stats->state_changes;
    }

    ~Gl() {
        for (GLuint p : {mesh_program, compact_program, blob_program, particle_program, ui_program})
            if (p) glDeleteProgram(p);
        glDeleteVertexArrays(kMeshes, mesh_vao.data());
        glDeleteVertexArrays(kMeshes, compact_vao.data());
        glDeleteBuffers(kMeshes, mesh_vbo.data());
        glDeleteBuffers(kMeshes, mesh_ebo.data());
        const GLuint vaos[] = {blob_vao, particle_vao, ui_vao};
        glDeleteVertexArrays(3, vaos);
        const GLuint buffers[] = {instance_vbo, compact_vbo, corner_vbo, blob_vbo, particle_vbo, ui_vbo};
        glDeleteBuffers(6, buffers);
        if (font_texture) glDeleteTextures(1, &font_texture);
    }
};

Status WritePng(const std::string& path, const PixelImage& image) {
    // The product is computed in size_t so that large dimensions don't overflow an int. The check
    // matters because the PNG writer trusts the dimensions and reads width * height * 4 bytes from
    // the buffer.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return Status::Error("cannot write '" + path + "': the image is empty");
    // The last argument is the row stride in bytes. The first row in memory becomes the top of the
    // picture, the order ReadPixels delivers.
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4))
        return Status::Error("cannot write the PNG file '" + path + "'");
    return Status::Ok();
}

Renderer::Renderer(Engine& engine, UiSystem& ui) : engine_(engine), ui_(ui), gl_(std::make_unique<Gl>()) {}

Renderer::~Renderer() {
    engine_.RemoveSystem(this);
    // the roots still pointing into this renderer's mirrors stop writing them
    CullState& cs = gl_->cull;
    for (size_t slot = 0; slot < cs.mirrors.size(); ++slot)
        if (cs.mirror_of[slot] && cs.mirrors[slot].alive) cs.mirror_of[slot]->SetPoseMirror(nullptr);
}

// Reports the regular face only: a loaded bold face does not stand in for a missing regular one,
// while the reverse fallback is made in Create.
bool Renderer::HasFont() const { return gl_->fonts[0].loaded; }

// Blocks until the GPU has completed the commands issued so far, which makes a timing around it
// include the GPU's work.
void Renderer::Finish() const { glFinish(); }

namespace {

Status BuildPrograms(Renderer::Gl& g) {
    struct ProgramSource {
        const char* name;
        const char* vs;
        const char* fs;
        GLuint* out;
    };
    for (const ProgramSource& s : {ProgramSource{"mesh", kMeshVs, kMeshFs, &g.mesh_program},
                                   ProgramSource{"compact mesh", kCompactVs, kMeshFs, &g.compact_program},
                                   ProgramSource{"shadow", kBlobVs, kBlobFs, &g.blob_program},
                                   ProgramSource{"particle", kParticleVs, kParticleFs, &g.particle_program},
                                   ProgramSource{"UI", kUiVs, kUiFs, &g.ui_program}}) {
        auto p = Program(s.name, s.vs, s.fs);
        if (!p) return Status::Error(p.Message());
        *s.out = *p;
    }
    return Status::Ok();
}

MeshUniforms LocateMeshUniforms(GLuint program) {
    MeshUniforms u;
    u.view_proj = glGetUniformLocation(program, "u_view_proj");
    u.shading = glGetUniformLocation(program, "u_shading");
    u.light = glGetUniformLocation(program, "u_light_dir");
    u.eye = glGetUniformLocation(program, "u_eye");
    u.sky = glGetUniformLocation(program, "u_sky");
    u.ground = glGetUniformLocation(program, "u_ground");
    return u;
}

void LocateUniforms(Renderer::Gl& g) {
    g.mesh_uniforms = LocateMeshUniforms(g.mesh_program);
    g.compact_uniforms = LocateMeshUniforms(g.compact_program);
    g.compact_looks = glGetUniformLocation(g.compact_program, "u_looks");
    g.blob_view_proj = glGetUniformLocation(g.blob_program, "u_view_proj");
    g.particle_view_proj = glGetUniformLocation(g.particle_program, "u_view_proj");
    g.particle_right = glGetUniformLocation(g.particle_program, "u_right");
    g.particle_up = glGetUniformLocation(g.particle_program, "u_up");
    g.ui_screen = glGetUniformLocation(g.ui_program, "u_screen");
    g.ui_font = glGetUniformLocation(g.ui_program, "u_font");
}

// Meshes: welded vertices and indices each, with two VAOs over them: one reading the matrix
// records of the shared instance stream, one the compact records.
void BuildMeshBuffers(Renderer::Gl& g) {
    glGenBuffers(1, &g.instance_vbo);
    glGenBuffers(1, &g.compact_vbo);
    glGenVertexArrays(kMeshes, g.mesh_vao.data());
    glGenVertexArrays(kMeshes, g.compact_vao.data());
    glGenBuffers(kMeshes, g.mesh_vbo.data());
    glGenBuffers(kMeshes, g.mesh_ebo.data());
    for (int k = 0; k < kMeshes; ++k) {
        const IndexedMesh mesh = BuildIndexedMesh(static_cast<MeshKind>(k));
        g.mesh_indices[k] = static_cast<GLsizei>(mesh.indices.size());
        g.mesh_bounds[k] = BoundingSphere(mesh.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, g.mesh_vbo[k]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
                     mesh.vertices.data(), GL_STATIC_DRAW);
        for (GLuint vao : {g.mesh_vao[k], g.compact_vao[k]}) {
            glBindVertexArray(vao);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.mesh_ebo[k]);
            if (vao == g.mesh_vao[k])
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint16_t)),
                             mesh.indices.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, g.mesh_vbo[k]);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
            glEnableVertexAttribArray(9);
            glVertexAttribPointer(9, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(offsetof(MeshVertex, tint)));
        }
        glBindVertexArray(g.mesh_vao[k]);
        glBindBuffer(GL_ARRAY_BUFFER, g.instance_vbo);
        for (GLuint a = 0; a < 7; ++a) {
            glEnableVertexAttribArray(2 + a);
            glVertexAttribPointer(2 + a, 4, GL_FLOAT, GL_FALSE, kInstanceFloats * sizeof(float),
                                  reinterpret_cast<void*>(static_cast<uintptr_t>(a * 4 * sizeof(float))));
            glVertexAttribDivisor(2 + a, 1);
        }
        glBindVertexArray(g.compact_vao[k]);
        glBindBuffer(GL_ARRAY_BUFFER, g.compact_vbo);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(CompactInstance), nullptr);
        glVertexAttribDivisor(2, 1);
        glEnableVertexAttribArray(3);
        glVertexAttribIPointer(3, 2, GL_UNSIGNED_SHORT, sizeof(CompactInstance),
                               reinterpret_cast<void*>(offsetof(CompactInstance, heading)));
        glVertexAttribDivisor(3, 1);
    }
    glBindVertexArray(0);
}

// The corner quad under blobs and particles, and their instance streams.
void BuildSpriteBuffers(Renderer::Gl& g) {
    const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenBuffers(1, &g.corner_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.corner_vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glGenBuffers(1, &g.blob_vbo);
    glGenBuffers(1, &g.particle_vbo);
    glGenVertexArrays(1, &g.blob_vao);
    glBindVertexArray(g.blob_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.corner_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, g.blob_vbo);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glVertexAttribDivisor(2, 1);
    glGenVertexArrays(1, &g.particle_vao);
    glBindVertexArray(g.particle_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.corner_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, g.particle_vbo);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glVertexAttribDivisor(2, 1);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
    glVertexAttribDivisor(3, 1);
    glBindVertexArray(0);
}

// The UI's one vertex stream.
void BuildUiBuffers(Renderer::Gl& g) {
    glGenVertexArrays(1, &g.ui_vao);
    glGenBuffers(1, &g.ui_vbo);
    glBindVertexArray(g.ui_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.ui_vbo);
    const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, lx)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, mode)));
    glBindVertexArray(0);
}

// The font atlas: both faces packed once at one size, scaled per text; a missing face is an
// error line (texts are left out, or bold ones use the regular face).
void BuildFontAtlas(Renderer::Gl& g, const RendererOptions& options, Log& log) {
    std::vector<unsigned char> atlas(static_cast<size_t>(kAtlasW) * kAtlasH, 0);
    stbtt_pack_context pack;
    if (stbtt_PackBegin(&pack, atlas.data(), kAtlasW, kAtlasH, 0, 2, nullptr)) {
        const std::string* paths[2] = {&options.font_regular, &options.font_bold};
        for (int f = 0; f < 2; ++f) {
            auto data = ReadFile(*paths[f]);
            if (!data) {
                log.Error("renderer: cannot read the font '" + *paths[f] + "' (install fonts-dejavu-core): " +
                          data.Message() + (f == 0 ? "; texts are not drawn" : "; bold texts use the regular face"));
                continue;
            }
            const auto* bytes = reinterpret_cast<const unsigned char*>(data->data());
            stbtt_fontinfo info;
            if (stbtt_GetNumberOfFonts(bytes) < 1 ||
                !stbtt_InitFont(&info, bytes, stbtt_GetFontOffsetForIndex(bytes, 0))) {
                log.Error("renderer: '" + *paths[f] + "' is not a TrueType font");
                continue;
            }
            Font& font = g.fonts[f];
            if (!stbtt_PackFontRange(&pack, bytes, 0, kBakePx, kFirstChar, kCharCount, font.chars.data())) {
                log.Error("renderer: the font atlas is too small for '" + *paths[f] + "'");
                continue;
            }
            int a = 0, d = 0, l = 0;
            stbtt_GetFontVMetrics(&info, &a, &d, &l);
            const float scale = stbtt_ScaleForPixelHeight(&info, kBakePx);
            font.ascent = static_cast<float>(a) * scale;
            font.descent = static_cast<float>(d) * scale;
            font.line_gap = static_cast<float>(l) * scale;
            font.loaded = true;
        }
        stbtt_PackEnd(&pack);
    }
    if (!g.fonts[1].loaded && g.fonts[0].loaded) g.fonts[1] = g.fonts[0];
    glGenTextures(1, &g.font_texture);
    glBindTexture(GL_TEXTURE_2D, g.font_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasW, kAtlasH, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

Result<std::unique_ptr<Renderer>> Renderer::Create(Engine& engine, UiSystem& ui, const RendererOptions& options) {
    using R = Result<std::unique_ptr<Renderer>>;
    if (!glGetString(GL_VERSION)) return R::Error("renderer: no current GL context");
    std::unique_ptr<Renderer> r(new Renderer(engine, ui));
    Gl& g = *r->gl_;
    if (Status built = BuildPrograms(g); !built) return R::Error(built.Message());
    LocateUniforms(g);
    BuildMeshBuffers(g);
    BuildSpriteBuffers(g);
    BuildUiBuffers(g);
    BuildFontAtlas(g, options, engine.Context().log);
    if (GLenum e = glGetError(); e != GL_NO_ERROR)
        return R::Error("renderer: GL error " + std::to_string(e) + " while setting up");

    g.compact = options.compact_instances;
    for (auto& group : g.groups) group.reserve(64 * kInstanceFloats);
    for (auto& group : g.compact_groups) group.reserve(256);
    g.looks.reserve(kMaxLooks * kLookFloats);
    g.ui.reserve(4096);
    engine.AddSystem(r.get());
    return r;
}

void Renderer::Render() {
    // When drawing is off the statistics are left alone too, so they still describe the last frame
    // that was drawn.
    if (!drawing_) return;
    const auto started = std::chrono::steady_clock::now();
    stats_ = RenderStats{};
    Gl& g = *gl_;
    g.stats = &stats_;
    // Other code may have touched the GL between frames; the cache starts over each frame.
    g.bound_program = g.bound_vao = 0;
    g.blend = g.depth = -1;
    const Screen& screen = engine_.Context().screen;
    glViewport(0, 0, screen.width, screen.height);
    // glClear respects the depth mask, and the UI pass of the previous frame ends with depth
    // writes off. Without this line the old depth values would survive and hide the new scene.
    glDepthMask(GL_TRUE);
    glClearColor(kBackground.r, kBackground.g, kBackground.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The blend function the passes count on. The additive particles change it for one draw call
    // and put it back.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The UI goes second and ignores depth, so it covers the scene by draw order alone.
    DrawScene();
    DrawUi();
    // Unbinds the last VAO so that code running between frames can't alter its attribute setup by
    // accident.
    g.BindVao(0);
    // Measures the CPU time spent preparing and issuing commands; the GPU may still be working on
    // them.
    stats_.cpu_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

namespace {

SceneView ViewOf(const Camera& camera) {
    const Transform& ct = camera.GetTransform();
    const float far_clip = camera.far_clip > camera.near_clip ? camera.far_clip : camera.near_clip + 1.0f;
    const float near_clip = camera.near_clip > 0 ? camera.near_clip : 0.01f;
    const float fov = (camera.field_of_view > 1 && camera.field_of_view < 179) ? camera.field_of_view : 60.0f;
    SceneView v{ct.GetPosition(), ct.GetRotation(), {}};
    const Mat4 view = Mat4::TRS(v.eye, v.rotation, Vec3::One()).Inverse();
    v.view_proj = Projection(fov, camera.Aspect(), near_clip, far_clip) * view;
    return v;
}

// The look table entry for these colours and this scale, added when new; -1 when the table is
// full (the instance then goes as a matrix record). Neighbours in the renderer list are mostly
// of one template, so the last entry found is tried first.
int FindOrAddLook(Renderer::Gl& g, const float (&look)[kLookFloats]) {
    const auto same = [&](int i) {
        return std::memcmp(&g.looks[static_cast<size_t>(i) * kLookFloats], look, sizeof look) == 0;
    };
    if (g.last_look >= 0 && same(g.last_look)) return g.last_look;
    const int n = static_cast<int>(g.looks.size() / kLookFloats);
    for (int i = 0; i < n; ++i)
        if (same(i)) return g.last_look = i;
    if (n >= kMaxLooks) return -1;
    g.looks.insert(g.looks.end(), std::begin(look), std::end(look));
    return g.last_look = n;
}

void SetMeshUniforms(const MeshUniforms& u, const SceneView& view) {
    glUniformMatrix4fv(u.view_proj, 1, GL_FALSE, &view.view_proj.m[0][0]);
    const Vec3 light = Vec3{-0.4f, 1.0f, -0.7f}.Normalized();  // from behind the camera: the faces it sees are lit
    glUniform3f(u.light, light.x, light.y, light.z);
    glUniform3f(u.eye, view.eye.x, view.eye.y, view.eye.z);
    glUniform3f(u.sky, 0.36f, 0.40f, 0.50f);
    glUniform3f(u.ground, 0.16f, 0.15f, 0.17f);
}

int ShaderShading(int material) {
    return material == static_cast<int>(MaterialShading::Unlit)    ? 1
           : material == static_cast<int>(MaterialShading::Ground) ? 2
                                                                   : 0;
}

}  // namespace

void Renderer::DrawScene() {
    Gl& g = *gl_;
    Camera* camera = Camera::Main(engine_);
    if (!camera) return;
    g.view = ViewOf(*camera);
    const auto prepare_started = std::chrono::steady_clock::now();
    CollectInstances();
    CollectParticles();
    stats_.prepare_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - prepare_started).count();

    // Floors first so the blobs can lie on them, then the rest.
    static constexpr int kOrder[kMaterials] = {static_cast<int>(MaterialShading::Ground),
                                               static_cast<int>(MaterialShading::Lit),
                                               static_cast<int>(MaterialShading::Unlit)};
    DrawMeshes(kOrder[0], true);
    DrawShadows();
    for (int i = 1; i < kMaterials; ++i) DrawMeshes(kOrder[i], false);
    DrawParticles();
}

namespace {

// One renderer of a group in view: its own tests, then its record.
void CollectInstance(Renderer::Gl& g, RenderStats& stats_, MeshRenderer& renderer, const Frustum& frustum) {
    MeshRenderer* r = &renderer;
    if (!r->IsActiveAndEnabled()) return;
    const int mesh = static_cast<int>(r->mesh);
    if (mesh < 0 || mesh >= kMeshes) return;
    const Transform& t = r->GetTransform();
    const MeshSphere& bounds = g.mesh_bounds[static_cast<size_t>(mesh)];
    const WorldSphere w = WorldSphereOf(t, bounds);
    // The blob is tested on its own: a tall object above the top edge still shades the floor.
    if (r->cast_shadow && r->mesh != MeshKind::Quad) {
        const Vec3 p = w.origin;
        const float radius =
            r->shadow_radius > 0 ? r->shadow_radius : 0.6f * std::max(std::fabs(w.scale.x), std::fabs(w.scale.z));
        if (frustum.Sees({p.x, 0.015f, p.z}, radius)) g.blobs.insert(g.blobs.end(), {p.x, p.y, p.z, radius});
    }
    if (!frustum.Sees(w.centre, w.radius)) {
        ++stats_.culled_instances;
        return;
    }
    ++stats_.mesh_instances;
    const Mat4 m = t.LocalToWorld();
    const int material = static_cast<int>(ShadingOfMaterial(r->material));
    const size_t group = static_cast<size_t>(mesh * kMaterials + material);
    const Color b = r->base_color, e = r->emission_color;
    const float k = r->emission_intensity;
    float heading = 0;
    Vec3 scale;
    if (g.compact && AsHeadingAndScale(m, heading, scale)) {
        const float look[kLookFloats] = {
            b.r, b.g, b.b, Clamp01(r->smoothness), e.r * k, e.g * k, e.b * k, 0, scale.x, scale.y, scale.z, 0};
        if (const int l = FindOrAddLook(g, look); l >= 0) {
            g.compact_groups[group].push_back(
                {m.m[3][0], m.m[3][1], m.m[3][2], QuantiseHeading(heading), static_cast<uint16_t>(l)});
            ++stats_.compact_instances;
            return;
        }
    }
    std::vector<float>& out = g.groups[group];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) out.push_back(m.m[c][row]);
    out.insert(out.end(), {b.r, b.g, b.b, 1.0f, e.r * k, e.g * k, e.b * k, 1.0f, Clamp01(r->smoothness), 0, 0, 0});
}

}  // namespace

// Every enabled renderer whose bounds reach into the view goes into its (mesh, material) group,
// as a compact record where its matrix allows, and its floor blob where that is in view.
void Renderer::CollectInstances() {
    Gl& g = *gl_;
    const Frustum frustum(g.view.view_proj);
    for (auto& group : g.groups) group.clear();
    for (auto& group : g.compact_groups) group.clear();
    g.looks.clear();
    g.last_look = -1;
    g.blobs.clear();
    const std::vector<MeshRenderer*>& items = engine_.MeshRenderers().Items();
    CullState& cs = g.cull;
    if (cs.any_reach == 0)
        for (const MeshSphere& m : g.mesh_bounds) cs.any_reach = std::max(cs.any_reach, m.centre.Length() + m.radius);
    if (cs.revision != engine_.MeshRenderers().Revision()) {
        // The list only loses renderers and gains them at its end: the records of the ones that
        // stay are kept in order, the others let go, the new ones made. (A new renderer at a
        // removed one's address may take its record; that record's mirrors are dead, and the
        // loop below remakes it.)
        std::swap(cs.records, cs.old_records);
        cs.records.clear();
        size_t j = 0;
        for (MeshRenderer* r : items) {
            while (j < cs.old_records.size() && cs.old_records[j].renderer != r) Release(cs, cs.old_records[j++]);
            if (j < cs.old_records.size()) {
                cs.records.push_back(cs.old_records[j++]);
            } else {
                cs.records.emplace_back();
                Remake(cs, cs.records.back(), *r);
            }
        }
        while (j < cs.old_records.size()) Release(cs, cs.old_records[j++]);
        cs.old_records.clear();
        cs.revision = engine_.MeshRenderers().Revision();
    }
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < cs.records.size(); ++i) {
        if (i + kAhead < cs.records.size()) {
            const CullRecord& next = cs.records[i + kAhead];
            for (int k = 0; k < next.depth; ++k) __builtin_prefetch(&cs.mirrors[next.chain[static_cast<size_t>(k)]]);
        }
        CullRecord& c = cs.records[i];
        MeshRenderer& r = *items[i];
        if (c.depth == 0) {
            CollectInstance(g, stats_, r, frustum);
            continue;
        }
        // Where its origin is, walked up the mirrors as WorldSphereOf walks the transforms (the
        // first step needs no turn: the origin starts at the object's own position).
        const PoseMirror& own = cs.mirrors[c.chain[0]];
        Vec3 origin = own.position, scale = own.scale;
        float grow = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        bool alive = own.alive;
        for (int k = 1; k < c.depth; ++k) {
            const PoseMirror& m = cs.mirrors[c.chain[static_cast<size_t>(k)]];
            alive = alive && m.alive;
            origin = m.position + m.rotation * Scale(m.scale, origin);
            scale = Scale(m.scale, scale);
            grow *= std::max({std::fabs(m.scale.x), std::fabs(m.scale.y), std::fabs(m.scale.z)});
        }
        if (!alive) {  // an object of its chain went or changed parent: read afresh
            Remake(cs, c, r);
            CollectInstance(g, stats_, r, frustum);
            continue;
        }
        // One sphere about the origin holds any mesh it may have and its blob on the floor; the
        // renderers it cannot rule out get the exact tests.
        float reach = cs.any_reach * grow;
        if (c.blob) {
            const float blob =
                c.shadow_radius > 0 ? c.shadow_radius : 0.6f * std::max(std::fabs(scale.x), std::fabs(scale.z));
            reach = std::max(reach, std::fabs(origin.y - 0.015f) + blob);
        }
        const bool seen = frustum.Sees(origin, reach * 1.001f + 1e-3f);
        if (!seen) {
            ++stats_.culled_instances;
            continue;
        }
        CollectInstance(g, stats_, r, frustum);
    }
}

void Renderer::CollectParticles() {
    Gl& g = *gl_;
    g.particles.clear();
    g.glow_particles.clear();
    for (ParticleSystem* s : engine_.Get<ParticleWorld>().Live().Items()) {
        if (!s->IsActiveAndEnabled() || s->ParticleCount() == 0) continue;
        std::vector<float>& out = IsAdditiveParticleMaterial(s->material) ? g.glow_particles : g.particles;
        for (const Particle& p : s->Particles()) {
            const Color c = s->ColorOf(p);
            out.insert(out.end(), {p.position.x, p.position.y, p.position.z, s->SizeOf(p), c.r, c.g, c.b, c.a});
        }
    }
}

// One instanced call per non-empty group of this material: the matrix records with the mesh
// program, then the compact records with theirs. The first pass of a frame sets both
// programs' per-frame uniforms and the look table.
void Renderer::DrawMeshes(int material, bool first_pass) {
    Gl& g = *gl_;
    const SceneView& view = g.view;
    g.Depth(true, true);
    g.Blend(false);
    if (first_pass) {
        g.UseProgram(g.compact_program);
        SetMeshUniforms(g.compact_uniforms, view);
        if (!g.looks.empty()) {
            glUniform4fv(g.compact_looks, static_cast<GLsizei>(g.looks.size() / 4), g.looks.data());
            stats_.uploaded_bytes += static_cast<int64_t>(g.looks.size() * sizeof(float));
            stats_.instance_bytes += static_cast<int64_t>(g.looks.size() * sizeof(float));
        }
        g.UseProgram(g.mesh_program);
        SetMeshUniforms(g.mesh_uniforms, view);
    }
    const int shading = ShaderShading(material);
    // One group's upload and draw; the two record kinds differ only in program, layout and size.
    auto draw = [&](GLuint program, GLint shading_uniform, GLuint vao, GLuint vbo, int mesh, const void* records,
                    size_t bytes, size_t count) {
        g.UseProgram(program);
        glUniform1i(shading_uniform, shading);
        g.BindVao(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), records, GL_STREAM_DRAW);
        stats_.uploaded_bytes += static_cast<int64_t>(bytes);
        stats_.instance_bytes += static_cast<int64_t>(bytes);
        glDrawElementsInstanced(GL_TRIANGLES, g.mesh_indices[static_cast<size_t>(mesh)], GL_UNSIGNED_SHORT, nullptr,
                                static_cast<GLsizei>(count));
        ++stats_.draw_calls;
    };
    for (int mesh = 0; mesh < kMeshes; ++mesh) {
        const std::vector<float>& data = g.groups[static_cast<size_t>(mesh * kMaterials + material)];
        if (data.empty()) continue;
        draw(g.mesh_program, g.mesh_uniforms.shading, g.mesh_vao[static_cast<size_t>(mesh)], g.instance_vbo, mesh,
             data.data(), data.size() * sizeof(float), data.size() / kInstanceFloats);
    }
    for (int mesh = 0; mesh < kMeshes; ++mesh) {
        const std::vector<CompactInstance>& data = g.compact_groups[static_cast<size_t>(mesh * kMaterials + material)];
        if (data.empty()) continue;
        draw(g.compact_program, g.compact_uniforms.shading, g.compact_vao[static_cast<size_t>(mesh)], g.compact_vbo,
             mesh, data.data(), data.size() * sizeof(CompactInstance), data.size());
    }
}

// Blob shadows: one instanced call, over the floors and under everything else.
void Renderer::DrawShadows() {
    Gl& g = *gl_;
    const SceneView& view = g.view;
    if (g.blobs.empty()) return;
    g.Depth(true, false);
    g.Blend(true);
    g.UseProgram(g.blob_program);
    glUniformMatrix4fv(g.blob_view_proj, 1, GL_FALSE, &view.view_proj.m[0][0]);
    g.BindVao(g.blob_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.blob_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.blobs.size() * sizeof(float)), g.blobs.data(),
                 GL_STREAM_DRAW);
    stats_.uploaded_bytes += static_cast<int64_t>(g.blobs.size() * sizeof(float));
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(g.blobs.size() / 4));
    ++stats_.draw_calls;
    stats_.shadows = static_cast<int>(g.blobs.size() / 4);
}

// Particles: one instanced call for every live system's blended particles (smoke, bursts),
// then one for the glowing ones, added to what is behind them (sparks, fire, level-up);
// no depth writes, so they never cut holes in each other.
void Renderer::DrawParticles() {
    Gl& g = *gl_;
    const SceneView& view = g.view;
    const Vec3 right = view.rotation * Vec3::Right(), up = view.rotation * Vec3::Up();
    bool uniforms_set = false;
    auto draw = [&](const std::vector<float>& data, bool additive) {
        if (data.empty()) return;
        g.Depth(true, false);
        g.Blend(true);
        g.UseProgram(g.particle_program);
        if (!uniforms_set) {
            glUniformMatrix4fv(g.particle_view_proj, 1, GL_FALSE, &view.view_proj.m[0][0]);
            glUniform3f(g.particle_right, right.x, right.y, right.z);
            glUniform3f(g.particle_up, up.x, up.y, up.z);
            uniforms_set = true;
        }
        if (additive) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            ++stats_.state_changes;
        }
        g.BindVao(g.particle_vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.particle_vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                     GL_STREAM_DRAW);
        stats_.uploaded_bytes += static_cast<int64_t>(data.size() * sizeof(float));
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(data.size() / 8));
        ++stats_.draw_calls;
        stats_.particles += static_cast<int>(data.size() / 8);
        if (additive) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            ++stats_.state_changes;
        }
    };
    draw(g.particles, false);
    draw(g.glow_particles, true);
}

namespace {

// Builds the UI triangles. Each shape carries its element's rect (centre-relative pixel
// coordinates and half size) so the fragment shader can cut discs and rounded corners.
class UiBatch {
public:
    explicit UiBatch(std::vector<UiVertex>& out) : out_(out) {}

    // `r` is the area covered and `shape_rect` the element the shape is cut from; they differ for
    // partial fills. A bar 100 wide and filled to 0.3 covers 30 pixels but keeps the corners of
    // the full bar, so its right end is cut straight. Empty or practically transparent quads add
    // nothing.
    void Quad(const Rect& r, const Rect& shape_rect, Color c, int mode, float param, float u0 = 0, float v0 = 0,
              float u1 = 0, float v1 = 0) {
        if (r.width <= 0 || r.height <= 0 || c.a <= 0.001f) return;
        const Vec2 a{r.x, r.y}, b{r.x + r.width, r.y + r.height};
        // The bottom corners take v1 and the top ones v0, since screen y runs up while the atlas
        // rows run down.
        const UiVertex p00 = V(a.x, a.y, u0, v1, c, shape_rect, mode, param);
        const UiVertex p10 = V(b.x, a.y, u1, v1, c, shape_rect, mode, param);
        const UiVertex p11 = V(b.x, b.y, u1, v0, c, shape_rect, mode, param);
        const UiVertex p01 = V(a.x, b.y, u0, v0, c, shape_rect, mode, param);
        out_.insert(out_.end(), {p00, p10, p11, p00, p11, p01});
    }
    // Emits one triangle per pair of neighbouring rim points, so `count` points give count - 1
    // triangles. The outline is not closed here: a caller wanting a full polygon repeats the first
    // point at the end.
    void Fan(Vec2 centre, const Vec2* rim, int count, const Rect& shape_rect, Color c, int mode, float param) {
        if (c.a <= 0.001f) return;
        for (int i = 0; i + 1 < count; ++i) {
            out_.push_back(V(centre.x, centre.y, param, 0, c, shape_rect, mode, param));
            out_.push_back(V(rim[i].x, rim[i].y, param, 0, c, shape_rect, mode, param));
            out_.push_back(V(rim[i + 1].x, rim[i + 1].y, param, 0, c, shape_rect, mode, param));
        }
    }

private:
    static UiVertex V(float x, float y, float u, float v, Color c, const Rect& s, int mode, float param) {
        const Vec2 centre = s.Center();
        // shapes keep their parameter (corner radius, ring thickness) in u; glyphs their atlas uv
        if (mode != 3) u = param;
        return {x,
                y,
                u,
                v,
                c.r,
                c.g,
                c.b,
                c.a,
                x - centre.x,
                y - centre.y,
                s.width * 0.5f,
                s.height * 0.5f,
                static_cast<float>(mode)};
    }
    std::vector<UiVertex>& out_;
};

// The values are the mode numbers that the UI fragment shader compares against, so they must be
// kept the same on both sides.
enum Shape { kPlain = 0, kDisc = 1, kRounded = 2, kGlyph = 3, kRing = 4 };

// Sprites are named in the content; with no image files the renderer draws each name's shape.
Shape ShapeOfSprite(const std::string& sprite) {
    if (sprite.empty()) return kPlain;
    // Matches by substring, so a longer name that merely contains one of these words is round as
    // well. No sprite at all means a plain rectangle; any other name falls through to the rounded
    // one.
    for (const char* round : {"coin", "knob", "joystick", "circle", "dot", "dial", "disc"})
        if (sprite.find(round) != std::string::npos) return kDisc;
    return kRounded;
}

// What a sprite's art would add to its tint: coins are gold, everything else is white art
// that the Image colour tints.
Color ArtOfSprite(const std::string& sprite) {
    // The result is multiplied into the Image colour, so a white Image shows the gold itself and a
    // grey one a darker gold.
    if (sprite.find("coin") != std::string::npos) return {1.0f, 0.784f, 0.239f, 1};  // #FFC83D
    if (sprite.find("bonus") != std::string::npos) return {1.0f, 0.835f, 0.290f, 1};
    return Color::White();
}

// Corner radius of a rounded sprite: bars are pills, everything else gently rounded.
float CornerRadiusOf(const std::string& sprite, const Rect& r) {
    // For a rect of 200 by 20, a name containing "bar" gives a radius of 10, half the height and
    // so round ends, while others get 4.4.
    const float k = sprite.find("bar") != std::string::npos ? 0.5f : 0.22f;
    return std::min(r.width, r.height) * k;
}

// The icons the content names ("icon-saw", "icon-gear", "hint-hand", ...), drawn from discs,
// rings and polygons in the sprite's tint, so the cards and buttons need no image files.
class IconPainter {
public:
    // Icons are laid out in units of half the shorter side around the rect's centre, so they stay
    // undistorted and centred in a rect that is not square.
    IconPainter(UiBatch& batch, const Rect& r, Color tint) : b_(batch), r_(r), c_(tint) {
        const float size = std::min(r.width, r.height);
        u_ = size * 0.5f;
        o_ = r.Center();
    }

    /// false when `name` is not an icon
    bool Draw(const std::string& name) {
        // Three icons share the saw and differ in its size, its number of teeth and what is laid
        // over it.
        if (name == "icon-saw" || name == "icon-size" || name == "icon-damage") {
            Saw(o_, u_ * (name == "icon-size" ? 0.72f : 0.92f), c_, name == "icon-saw" ? 14 : 10);
            if (name == "icon-size")
                for (int i = 0; i < 4; ++i) {  // arrows out of the corners: it grows
                    const float a = kPi * 0.25f + static_cast<float>(i) * kPi * 0.5f;
                    Arrow(At(a, 0.78f), a, u_ * 0.22f, c_);
                }
            if (name == "icon-damage") Star(At(kPi * 0.25f, 0.55f), u_ * 0.42f, Bright(c_), 4);
            return true;
        }
        if (name == "icon-durability") {  // a snowflake: the blade cools
            // Three bars through the centre, 60 degrees apart, make six arms. The inner loop then
            // adds a pair of twigs near both ends of each bar, the side of -1 turning the angle by
            // half a circle.
            for (int i = 0; i < 3; ++i) {
                const float a = kPi * 0.5f + static_cast<float>(i) * kPi / 3.0f;
                Bar(At(a, 0.9f), At(a + kPi, 0.9f), u_ * 0.16f, c_);
                for (float side : {1.0f, -1.0f}) {
                    const Vec2 tip = At(a + (side > 0 ? 0 : kPi), 0.55f);
                    Bar(tip, Offset(tip, a + (side > 0 ? 0 : kPi) + 0.8f, u_ * 0.3f), u_ * 0.11f, c_);
                    Bar(tip, Offset(tip, a + (side > 0 ? 0 : kPi) - 0.8f, u_ * 0.3f), u_ * 0.11f, c_);
                }
            }
            Disc(o_, u_ * 0.2f, c_);
            return true;
        }
        if (name == "icon-speed") {  // two chevrons
            for (float dx : {-0.42f, 0.22f}) {
                const Vec2 p{o_.x + dx * u_, o_.y};
                Bar({p.x - u_ * 0.25f, p.y + u_ * 0.6f}, {p.x + u_ * 0.3f, p.y}, u_ * 0.22f, c_);
                Bar({p.x + u_ * 0.3f, p.y}, {p.x - u_ * 0.25f, p.y - u_ * 0.6f}, u_ * 0.22f, c_);
                Disc({p.x + u_ * 0.3f, p.y}, u_ * 0.11f, c_);
            }
            return true;
        }
        if (name == "icon-rotatingsaw") {  // saws on an orbit around the player
            Ring(o_, u_ * 0.66f, u_ * 0.06f, WithAlpha(c_, 0.5f));
            Disc(o_, u_ * 0.22f, c_);
            for (int i = 0; i < 3; ++i)
                Saw(At(kPi * 0.5f + static_cast<float>(i) * 2 * kPi / 3, 0.66f), u_ * 0.3f, c_, 8);
            return true;
        }
        if (name == "icon-bounceablesaw") {  // a saw and the dotted path it bounced along
            Saw(At(kPi * 0.25f, 0.4f), u_ * 0.5f, c_, 10);
            for (int i = 0; i < 4; ++i) {
                // t runs from 0 to 1 over four dots: x moves towards the saw, the sine dips the
                // path in the middle, and the opacity rises from 0.45 to 0.95.
                const float t = static_cast<float>(i) / 3.0f;
                const Vec2 p{o_.x - u_ * (0.85f - 0.4f * t), o_.y - u_ * (0.2f + 0.55f * std::sin(t * kPi))};
                Disc(p, u_ * 0.09f, WithAlpha(c_, 0.45f + 0.5f * t));
            }
            return true;
        }
        if (name == "icon-drone") {  // a body on four rotors
            for (int i = 0; i < 4; ++i) {
                const Vec2 p = At(kPi * 0.25f + static_cast<float>(i) * kPi * 0.5f, 0.72f);
                Bar(o_, p, u_ * 0.1f, c_);
                Ring(p, u_ * 0.26f, u_ * 0.07f, c_);
                Disc(p, u_ * 0.08f, c_);
            }
            const Rect body{o_.x - u_ * 0.32f, o_.y - u_ * 0.24f, u_ * 0.64f, u_ * 0.48f};
            b_.Quad(body, body, c_, kRounded, u_ * 0.12f);
            return true;
        }
        if (name == "icon-gear") {
            Gear(o_, u_ * 0.95f, c_);
            return true;
        }
        if (name == "icon-kills") {  // a zombie's head
            Disc(o_, u_, c_);
            // The dark parts take their alpha from the tint, so the eyes and mouth fade together
            // with the head.
            const Color dark{0.07f, 0.08f, 0.11f, c_.a};
            Disc({o_.x - u_ * 0.36f, o_.y + u_ * 0.16f}, u_ * 0.2f, dark);
            Disc({o_.x + u_ * 0.36f, o_.y + u_ * 0.16f}, u_ * 0.2f, dark);
            const Rect mouth{o_.x - u_ * 0.42f, o_.y - u_ * 0.5f, u_ * 0.84f, u_ * 0.16f};
            b_.Quad(mouth, mouth, dark, kRounded, u_ * 0.08f);
            return true;
        }
        if (name == "hint-hand") {  // a pointing hand with a ripple under its fingertip
            // The fingertip is the anchor for the ring, the finger and the palm. The ring is drawn
            // first, so the finger lies on top of it.
            const Vec2 tip{r_.x + r_.width * 0.36f, r_.y + r_.height * 0.92f};
            Ring(tip, u_ * 0.34f, u_ * 0.06f, WithAlpha(c_, 0.6f));
            const Color shade = Rgb(c_, 0.82f);
            const Rect finger{tip.x - u_ * 0.13f, tip.y - u_ * 0.95f, u_ * 0.26f, u_ * 0.95f};
            b_.Quad(finger, finger, c_, kRounded, u_ * 0.13f);
            const Rect palm{tip.x - u_ * 0.2f, r_.y + r_.height * 0.08f, u_ * 0.9f, u_ * 0.9f};
            b_.Quad(palm, palm, c_, kRounded, u_ * 0.28f);
            for (int i = 0; i < 3; ++i) {
                const Rect knuckle{palm.x + u_ * (0.3f + 0.2f * static_cast<float>(i)), palm.y + palm.height * 0.72f,
                                   u_ * 0.18f, u_ * 0.36f};
                b_.Quad(knuckle, knuckle, shade, kRounded, u_ * 0.09f);
            }
            return true;
        }
        // Tells draw_image to fall back to the generic shape for the name, so an unknown "icon-"
        // sprite still shows something.
        return false;
    }

private:
    Vec2 At(float a, float k) const { return Offset(o_, a, u_ * k); }
    static Vec2 Offset(Vec2 p, float a, float d) { return {p.x + std::cos(a) * d, p.y + std::sin(a) * d}; }
    // Goes halfway to white: a channel of 0.4 becomes 0.7. That sets the star apart from the saw
    // of the same tint beneath it.
    static Color Bright(Color c) {
        return {std::min(1.0f, c.r * 0.5f + 0.5f), std::min(1.0f, c.g * 0.5f + 0.5f), std::min(1.0f, c.b * 0.5f + 0.5f),
                c.a};
    }
    void Disc(Vec2 p, float rad, Color c) {
        const Rect q{p.x - rad, p.y - rad, rad * 2, rad * 2};
        b_.Quad(q, q, c, kDisc, 0);
    }
    void Ring(Vec2 p, float rad, float thick, Color c) {
        const Rect q{p.x - rad, p.y - rad, rad * 2, rad * 2};
        b_.Quad(q, q, c, kRing, thick);
    }
    /// a closed polygon, star-shaped around `centre`
    void Poly(Vec2 centre, Vec2* rim, int n, Color c) {
        // Closes the outline by repeating the first point, so `rim` needs room for n + 1 entries;
        // the callers size their arrays for that. The points must all be visible from `centre`,
        // because the fill is a fan around it.
        rim[n] = rim[0];
        b_.Fan(centre, rim, n + 1, r_, c, kPlain, 0);
    }
    void Bar(Vec2 a, Vec2 b, float width, Color c) {
        // The lower limit avoids a division by zero when both ends coincide; the bar then
        // collapses to nothing instead of giving invalid coordinates.
        const float len = std::max(1e-3f, std::hypot(b.x - a.x, b.y - a.y));
        const Vec2 n{-(b.y - a.y) / len * width * 0.5f, (b.x - a.x) / len * width * 0.5f};
        Vec2 rim[5] = {{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}};
        Poly({(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, rim, 4, c);
    }
    void Arrow(Vec2 p, float a, float size, Color c) {
        // Two corners sit 2.3 radians, about 132 degrees, to either side of the tip, which makes
        // the triangle longer towards its heading. The fourth entry is the spare one Poly fills.
        Vec2 rim[4] = {Offset(p, a, size), Offset(p, a + 2.3f, size), Offset(p, a - 2.3f, size)};
        Poly(p, rim, 3, c);
    }
    void Star(Vec2 p, float rad, Color c, int points) {
        // Holds up to 8 points: two corners each plus the closing one. Odd corners are pulled in
        // to 0.36 of the radius to form the notches.
        Vec2 rim[17];
        for (int i = 0; i < points * 2; ++i)
            rim[i] = Offset(p, kPi * 0.5f + static_cast<float>(i) * kPi / static_cast<float>(points),
                            i % 2 == 0 ? rad : rad * 0.36f);
        Poly(p, rim, points * 2, c);
    }
    /// a circular saw blade: raked teeth, a darker inner ring and the arbor hole
    void Saw(Vec2 p, float rad, Color c, int teeth) {
        // Sized for at most 16 teeth. The icons ask for up to 14.
        Vec2 rim[2 * 16 + 1];
        for (int i = 0; i < teeth; ++i) {
            const float a = static_cast<float>(i) * 2 * kPi / static_cast<float>(teeth);
            rim[2 * i] = Offset(p, a, rad);
            // The notch lies at 70 percent of the way to the next tip rather than halfway, which
            // slants the teeth. With 10 teeth the tips are 36 degrees apart and each notch is 25.2
            // degrees after its tip.
            rim[2 * i + 1] = Offset(p, a + 2 * kPi / static_cast<float>(teeth) * 0.7f, rad * 0.76f);
        }
        Poly(p, rim, 2 * teeth, c);
        Ring(p, rad * 0.56f, rad * 0.08f, Rgb(c, 0.7f));
        Disc(p, rad * 0.2f, Color{0.07f, 0.08f, 0.11f, c.a});
    }
    /// a cog with eight flat teeth and a hole
    void Gear(Vec2 p, float rad, Color c) {
        constexpr int kTeeth = 8;
        Vec2 rim[4 * kTeeth + 1];
        for (int i = 0; i < kTeeth; ++i) {
            // One tooth takes 45 degrees: its flat top spans 8.1 degrees to either side of its
            // angle, and the valley runs from 14.4 to 30.6 degrees, leaving sloped flanks in
            // between.
            const float a = static_cast<float>(i) * 2 * kPi / kTeeth, w = 2 * kPi / kTeeth;
            rim[4 * i] = Offset(p, a - w * 0.18f, rad);
            rim[4 * i + 1] = Offset(p, a + w * 0.18f, rad);
            rim[4 * i + 2] = Offset(p, a + w * 0.32f, rad * 0.74f);
            rim[4 * i + 3] = Offset(p, a + w * 0.68f, rad * 0.74f);
        }
        Poly(p, rim, 4 * kTeeth, c);
        Disc(p, rad * 0.3f, Color{0.16f, 0.18f, 0.23f, c.a});
    }

    UiBatch& b_;
    Rect r_;
    Color c_;
    float u_ = 0;
    Vec2 o_{};
};

// The point where a ray from `c` along angle `a` (radians, counter-clockwise from +x) leaves `r`.
// Where the copies of an outlined text go: rings of eight round the glyphs, out to `width`
// pixels, close enough that a wide stroke has no gaps between the copies.
constexpr int kTextOutlineOffsets = 24;
int TextOutlineOffsets(float width, Vec2 (&out)[kTextOutlineOffsets]) {
    width = std::max(width, 1.0f);
    const int rings = std::clamp(static_cast<int>(std::ceil(width / 1.5f)), 1, kTextOutlineOffsets / 8);
    int n = 0;
    for (int ring = 1; ring <= rings; ++ring) {
        const float d = width * static_cast<float>(ring) / static_cast<float>(rings);
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * kPi * 0.25f + (ring % 2 ? 0.0f : kPi * 0.125f);
            out[n++] = {d * std::cos(a), d * std::sin(a)};
        }
    }
    return n;
}

// The border of an outlined image: its shape grown by the width (a rounded rect keeps its
// corners concentric), drawn first so the image covers all but the rim.
void DrawImageOutline(UiBatch& batch, const Image& image, const Rect& r, float scale, float alpha) {
    if (image.outline_color.a <= 0 || image.outline_width <= 0) return;
    const float w = image.outline_width * scale;
    const Rect o{r.x - w, r.y - w, r.width + 2 * w, r.height + 2 * w};
    const Shape own = ShapeOfSprite(image.sprite);
    const Shape shape = own == kDisc ? kDisc : kRounded;
    const float radius = own == kDisc ? 0.0f : (own == kRounded ? CornerRadiusOf(image.sprite, r) : 0.0f) + w;
    batch.Quad(o, o, WithAlpha(image.outline_color, alpha), shape, radius);
}

// The point where a ray from `c` along angle `a` (radians, counter-clockwise from +x) leaves `r`.
Vec2 RayToRectEdge(Vec2 c, float a, const Rect& r) {
    const float dx = std::cos(a), dy = std::sin(a);
    float t = 1e9f;
    // Takes the nearest of the edges the ray is heading for. From the centre of a 10 by 10 rect,
    // 45 degrees meets the right and top edges at the same distance, 7.07, and gives the corner.
    // The thresholds matter when the start lies on an edge: the cosine of 90 degrees comes out as
    // a tiny non-zero value, which would otherwise count as hitting that edge at distance 0.
    if (dx > 1e-6f) t = std::min(t, (r.x + r.width - c.x) / dx);
    if (dx < -1e-6f) t = std::min(t, (r.x - c.x) / dx);
    if (dy > 1e-6f) t = std::min(t, (r.y + r.height - c.y) / dy);
    if (dy < -1e-6f) t = std::min(t, (r.y - c.y) / dy);
    // No edge found, or a start outside the rect, gives the start point itself, so the triangle
    // degenerates instead of reaching far off screen.
    if (t > 1e8f || t < 0) t = 0;
    return {c.x + dx * t, c.y + dy * t};
}

// A text in its rect: the face by what it shows (bold for numbers and titles), shrunk to fit
// a rect it is wider than, aligned, line by line, with its outline or soft shadow under it.
void DrawUiText(UiBatch& batch, const std::array<Font, 2>& fonts, const Text& text, const Rect& r, float scale,
                float alpha) {
    const bool digits_or_title =
        text.font_size >= 56 || (!text.text.empty() && std::all_of(text.text.begin(), text.text.end(), [](char ch) {
            return (ch >= '0' && ch <= '9') || ch == '.' || ch == '%' || ch == ':' || ch == '+' || ch == '$' ||
                   ch == ' ' || ch == 'x' || ch == 'X';
        }));
    const Font& font = fonts[digits_or_title ? 1 : 0];
    if (!font.loaded || text.text.empty()) return;
    const float px = static_cast<float>(std::max(text.font_size, 1)) * scale;
    float k = px / kBakePx;
    const auto glyph = [&](uint32_t cp) -> const stbtt_packedchar& {
        if (cp < kFirstChar || cp >= kFirstChar + kCharCount) cp = '?';
        return font.chars[cp - kFirstChar];
    };
    int lines = 1;
    float widest = 0, line_width = 0;
    for (size_t i = 0; i < text.text.size();) {
        if (text.text[i] == '\n') {
            ++lines;
            ++i;
            line_width = 0;
            continue;
        }
        line_width += glyph(NextCodepoint(text.text, i)).xadvance * k;
        widest = std::max(widest, line_width);
    }
    // A label wider than its rect shrinks to fit, so a narrow window or a long translation
    // keeps it on its button and on the screen.
    if (widest > r.width && r.width > 0) k *= r.width / widest;
    const float line_h = (font.ascent - font.descent + font.line_gap) * k;
    const int a = static_cast<int>(text.alignment);
    const int col = a % 3, row = a / 3;  // 0 left / upper, 1 centre / middle, 2 right / lower
    const float block_h = line_h * static_cast<float>(lines);
    const float top = row == 0 ? r.y + r.height : row == 1 ? r.Center().y + block_h * 0.5f : r.y + block_h;
    const float shadow = std::max(1.0f, px * 0.045f);
    size_t start = 0;
    for (int line = 0; line < lines; ++line) {
        size_t end = text.text.find('\n', start);
        if (end == std::string::npos) end = text.text.size();
        float width = 0;
        for (size_t i = start; i < end;) width += glyph(NextCodepoint(text.text, i)).xadvance * k;
        const float x0 = col == 0 ? r.x : col == 1 ? r.Center().x - width * 0.5f : r.x + r.width - width;
        const float baseline = top - line_h * static_cast<float>(line) - font.ascent * k;
        const auto glyph_run = [&](Vec2 off, Color c) {
            float pen = x0;
            for (size_t i = start; i < end;) {
                const stbtt_packedchar& pc = glyph(NextCodepoint(text.text, i));
                const Rect q{pen + pc.xoff * k + off.x, baseline - pc.yoff2 * k + off.y, (pc.xoff2 - pc.xoff) * k,
                             (pc.yoff2 - pc.yoff) * k};
                batch.Quad(q, q, c, kGlyph, 0, pc.x0 / static_cast<float>(kAtlasW), pc.y0 / static_cast<float>(kAtlasH),
                           pc.x1 / static_cast<float>(kAtlasW), pc.y1 / static_cast<float>(kAtlasH));
                pen += pc.xadvance * k;
            }
        };
        // An outlined label gets its stroke under the fill; the others a soft dark copy that
        // keeps light text readable over the dark arena.
        if (text.outline_color.a > 0 && text.outline_width > 0) {
            Vec2 offsets[kTextOutlineOffsets];
            const int n = TextOutlineOffsets(text.outline_width * scale * (k * kBakePx / px), offsets);
            const Color c = WithAlpha(text.outline_color, alpha * text.color.a);
            for (int o = 0; o < n; ++o) glyph_run(offsets[o], c);
        } else {
            glyph_run({shadow, -shadow}, WithAlpha(kTextShadow, alpha * text.color.a));
        }
        glyph_run({0, 0}, WithAlpha(text.color, alpha));
        start = end + 1;
    }
}

// Where a radial fill sweeps from: its centre, start angle and full sweep by method and origin.
struct RadialSweep {
    Vec2 centre;
    float start, sweep;
};

RadialSweep RadialSweepOf(const Image& image, const Rect& r) {
    Vec2 centre = r.Center();
    float start = 0, sweep = 2 * kPi;
    const ImageFillOrigin o = image.fill_origin;
    if (image.fill_method == ImageFillMethod::Radial90) {
        sweep = kPi * 0.5f;
        switch (o) {
            case ImageFillOrigin::Bottom:
                centre = {r.x, r.y};
                start = kPi * 0.5f;
                break;
            case ImageFillOrigin::Left:
                centre = {r.x, r.y + r.height};
                start = 0;
                break;
            case ImageFillOrigin::Top:
                centre = {r.x + r.width, r.y + r.height};
                start = -kPi * 0.5f;
                break;
            case ImageFillOrigin::Right:
                centre = {r.x + r.width, r.y};
                start = kPi;
                break;
        }
    } else if (image.fill_method == ImageFillMethod::Radial180) {
        sweep = kPi;
        switch (o) {
            case ImageFillOrigin::Bottom:
                centre = {r.Center().x, r.y};
                start = kPi;
                break;
            case ImageFillOrigin::Left:
                centre = {r.x, r.Center().y};
                start = kPi * 0.5f;
                break;
            case ImageFillOrigin::Top:
                centre = {r.Center().x, r.y + r.height};
                start = 0;
                break;
            case ImageFillOrigin::Right:
                centre = {r.x + r.width, r.Center().y};
                start = -kPi * 0.5f;
                break;
        }
    } else {
        switch (o) {
            case ImageFillOrigin::Bottom: start = -kPi * 0.5f; break;
            case ImageFillOrigin::Left: start = kPi; break;
            case ImageFillOrigin::Top: start = kPi * 0.5f; break;
            case ImageFillOrigin::Right: start = 0; break;
        }
    }
    return {centre, start, sweep};
}

// Radial fills sweep clockwise from their origin about a corner (90), an edge's middle (180)
// or the centre (360): a fan from the centre to the rect's edge.
void DrawRadialFill(UiBatch& batch, const Image& image, const Rect& r, Color c, Shape shape, float radius, float f) {
    const auto [centre, start, sweep] = RadialSweepOf(image, r);
    constexpr int kSteps = 48;
    Vec2 rim[kSteps + 1];
    const int steps = std::max(2, static_cast<int>(std::ceil(kSteps * f * sweep / (2 * kPi))) + 1);
    for (int i = 0; i < steps; ++i) {
        const float a = start - sweep * f * static_cast<float>(i) / static_cast<float>(steps - 1);
        rim[i] = RayToRectEdge(centre, a, r);
    }
    batch.Fan(centre, rim, steps, r, c, shape, radius);
}

// An image: an icon it names, or its sprite's shape, whole or filled.
void DrawUiImage(UiBatch& batch, const Image& image, const Rect& r, Color c) {
    if (image.sprite.starts_with("icon-") || image.sprite.starts_with("hint-")) {
        IconPainter icon(batch, r, c);
        if (icon.Draw(image.sprite)) return;
    }
    const Shape shape = ShapeOfSprite(image.sprite);
    const float radius = shape == kRounded ? CornerRadiusOf(image.sprite, r) : 0.0f;
    if (image.type != ImageType::Filled) {
        batch.Quad(r, r, c, shape, radius);
        return;
    }
    const float f = image.GetFillAmount();
    if (f <= 0) return;
    Rect part = r;
    switch (image.fill_method) {
        case ImageFillMethod::Horizontal:
            part.width = r.width * f;
            if (image.fill_origin == ImageFillOrigin::Right) part.x = r.x + r.width - part.width;
            batch.Quad(part, r, c, shape, radius);
            return;
        case ImageFillMethod::Vertical:
            part.height = r.height * f;
            if (image.fill_origin == ImageFillOrigin::Top) part.y = r.y + r.height - part.height;
            batch.Quad(part, r, c, shape, radius);
            return;
        default: break;
    }
    DrawRadialFill(batch, image, r, c, shape, radius, f);
}

// A switch: the track lights up and the knob moves right when on.
void DrawToggleSwitch(UiBatch& batch, const Toggle& toggle, const Rect& r, float alpha) {
    const float h = std::min(r.height, r.width * 0.5f) * 0.7f;
    const Rect track{r.Center().x - h, r.Center().y - h * 0.5f, h * 2, h};
    batch.Quad(track, track, WithAlpha(toggle.IsOn() ? kAccent : Color{0.36f, 0.39f, 0.47f, 1}, alpha), kRounded,
               h * 0.5f);
    const float kx = toggle.IsOn() ? track.x + track.width - h : track.x;
    const Rect knob{kx + h * 0.1f, track.y + h * 0.1f, h * 0.8f, h * 0.8f};
    batch.Quad(knob, knob, WithAlpha(Color{0.96f, 0.97f, 0.98f, 1}, alpha), kDisc, 0);
}

// The floating stick appears where the finger landed and the knob follows the deflection,
// clamped to the ring; a joystick with its own visible art draws itself.
void DrawFloatingJoystick(Renderer::Gl& g, UiBatch& batch, const SceneObject& o, const Joystick& stick, const Rect& r,
                          float scale, float alpha, Vec2 pointer) {
    auto it = std::find_if(g.sticks.begin(), g.sticks.end(),
                           [&](const Renderer::Gl::StickCentre& s) { return s.joystick == &stick; });
    if (!stick.IsDragging()) {
        if (it != g.sticks.end()) g.sticks.erase(it);
        return;
    }
    if (it == g.sticks.end()) {
        const Vec2 centre = stick.mode == JoystickMode::Floating ? pointer : r.Center();
        g.sticks.push_back({&stick, centre});
        it = g.sticks.end() - 1;
    }
    const Image* art = o.GetComponent<Image>();
    if (art && art->color.a * alpha >= 0.05f) return;
    const float range = stick.handle_range * scale;
    const Vec2 c = it->centre;
    const Rect ring{c.x - range, c.y - range, range * 2, range * 2};
    batch.Quad(ring, ring, WithAlpha(Color{0.12f, 0.13f, 0.19f, 0.35f}, 1.0f), kDisc, 0);
    batch.Quad(ring, ring, Color{0.96f, 0.97f, 0.98f, 0.55f}, kRing, std::max(2.0f, range * 0.06f));
    const Vec2 d = stick.Direction();
    const float kr = range * 0.42f;
    const Vec2 k{c.x + d.x * range, c.y + d.y * range};
    const Rect knob{k.x - kr, k.y - kr, kr * 2, kr * 2};
    batch.Quad(knob, knob, Color{0.96f, 0.97f, 0.98f, 0.85f}, kDisc, 0);
}

// An image's colour: its own times its sprite's art, under the item's alpha; a button's image
// darkened while held down on it and faded when it cannot be pressed.
Color ImageColour(const Image& image, const Button* button, const Rect& r, float alpha, const Input& input,
                  Vec2 pointer) {
    const Color art = ArtOfSprite(image.sprite);
    Color c = WithAlpha({image.color.r * art.r, image.color.g * art.g, image.color.b * art.b, image.color.a}, alpha);
    if (button && button->IsActiveAndEnabled()) {
        if (!button->IsInteractable()) c = WithAlpha(Rgb(c, 0.55f), 0.7f);
        else if (input.GetUiPointer() && r.Contains(pointer)) c = Rgb(c, 0.72f);  // held down on it
    }
    return c;
}

// One item of the draw list, in the order its parts stack: a bare slider's track, the image
// (outline first), a toggle's switch, a floating joystick, the text. A turned element is drawn
// as if upright, then its vertices are turned: the shape coordinates (lx, ly) stay the upright
// ones, so rounded corners and rings turn with it.
void DrawUiItem(Renderer::Gl& g, UiBatch& batch, const UiDrawItem& item, const Input& input, Vec2 pointer) {
    SceneObject& o = *item.object;
    const Rect& r = item.screen_rect;
    const float alpha = item.alpha;
    if (alpha <= 0.001f) return;
    const float scale = item.rect ? std::fabs(item.rect->GetScreenScale().y) : 1.0f;
    const size_t first_vertex = g.ui.size();

    const Slider* slider = o.GetComponent<Slider>();
    if (slider && slider->IsActiveAndEnabled() && !o.GetComponent<Image>())
        batch.Quad(r, r, WithAlpha(kPanel, alpha), kRounded, r.height * 0.5f);
    if (const Image* image = o.GetComponent<Image>(); image && image->IsActiveAndEnabled()) {
        const Color c = ImageColour(*image, o.GetComponent<Button>(), r, alpha, input, pointer);
        DrawImageOutline(batch, *image, r, scale, alpha);
        DrawUiImage(batch, *image, r, c);
    }
    if (const Toggle* toggle = o.GetComponent<Toggle>(); toggle && toggle->IsActiveAndEnabled())
        DrawToggleSwitch(batch, *toggle, r, alpha);
    if (const Joystick* stick = o.GetComponent<Joystick>(); stick && stick->IsActiveAndEnabled())
        DrawFloatingJoystick(g, batch, o, *stick, r, scale, alpha, pointer);
    if (const Text* text = o.GetComponent<Text>(); text && text->IsActiveAndEnabled())
        DrawUiText(batch, g.fonts, *text, r, scale, alpha);
    if (item.spin.turned)
        for (size_t i = first_vertex; i < g.ui.size(); ++i) {
            const Vec2 p = item.spin.Apply({g.ui[i].x, g.ui[i].y});
            g.ui[i].x = p.x;
            g.ui[i].y = p.y;
        }
}

// Sticks whose joystick left the draw list are forgotten (the pointer may be freed).
void ForgetLostSticks(Renderer::Gl& g, const std::vector<UiDrawItem>& items) {
    std::erase_if(g.sticks, [&](const Renderer::Gl::StickCentre& s) {
        for (const UiDrawItem& item : items)
            if (item.object->GetComponent<Joystick>() == s.joystick) return false;
        return true;
    });
}

}  // namespace

void Renderer::DrawUi() {
    Gl& g = *gl_;
    const auto prepare_started = std::chrono::steady_clock::now();
    g.ui.clear();
    UiBatch batch(g.ui);
    const Input& input = engine_.Context().input;
    const Vec2 pointer = input.GetPointerPosition();
    for (const UiDrawItem& item : ui_.DrawList()) DrawUiItem(g, batch, item, input, pointer);
    ForgetLostSticks(g, ui_.DrawList());
    stats_.ui_vertices = static_cast<int>(g.ui.size());
    stats_.prepare_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - prepare_started).count();
    SubmitUi();
}

// The whole UI stream in one call, over the font atlas, without depth, blended.
void Renderer::SubmitUi() {
    Gl& g = *gl_;
    if (g.ui.empty()) return;
    const Screen& screen = engine_.Context().screen;
    g.Depth(false, false);
    g.Blend(true);
    g.UseProgram(g.ui_program);
    glUniform2f(g.ui_screen, static_cast<float>(screen.width), static_cast<float>(screen.height));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, g.font_texture);
    ++stats_.state_changes;
    glUniform1i(g.ui_font, 0);
    g.BindVao(g.ui_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.ui_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.ui.size() * sizeof(UiVertex)), g.ui.data(), GL_STREAM_DRAW);
    stats_.uploaded_bytes += static_cast<int64_t>(g.ui.size() * sizeof(UiVertex));
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.ui.size()));
    ++stats_.draw_calls;
}

PixelImage Renderer::ReadPixels() const {
    PixelImage image;
    const Screen& screen = engine_.Context().screen;
    image.width = screen.width;
    image.height = screen.height;
    // A window without area gives an empty image, which WritePng in turn refuses with an error.
    if (image.width <= 0 || image.height <= 0) return {};
    const size_t row = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> bottom_up(row * static_cast<size_t>(image.height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads from the framebuffer bound at the moment, so call it after Render and before the frame
    // is given up.
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    image.rgba.resize(bottom_up.size());
    // GL delivers the bottom row first while images start at the top, so rows are copied in
    // reverse: with a height of 3, row 0 comes from row 2.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(&image.rgba[static_cast<size_t>(y) * row],
                    &bottom_up[static_cast<size_t>(image.height - 1 - y) * row], row);
    // Blending also alters the stored alpha: a half-transparent shape over an opaque pixel leaves
    // 0.25 + 0.5 = 0.75. Without this, such places would turn see-through in a saved picture.
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;  // the frame is opaque
    return image;
}

}  // namespace engine
