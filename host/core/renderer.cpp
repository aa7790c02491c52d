// A small ray tracer of the reference host's built-in scene: a checkered ground disc, a box that
// turns, a sphere that orbits it, one that bounces and one that stands still, lit by a point
// light and a directional light with shadows. Frames repeat every 48 frames.
// The arithmetic is plain IEEE float/double with own sine and cosine, so both targets give the
// same bytes (the Windows build compiles this file with SSE arithmetic).
#include "core/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace reference_host {
namespace {

// Precise enough for double; changing its digits changes the bytes of every rendered frame.
constexpr double pi = 3.14159265358979323846;
constexpr int cycle_frames = 48;
// At this limit a frame has 16384 * 16384 = 268435456 pixels, a count that still fits a 32-bit
// size_t.
constexpr int max_size = 16384;

// sin and cos by range reduction and a Taylor polynomial (error below 1e-9 on [-pi/2, pi/2]).
double poly_sin(double x) {
    const double x2 = x * x;
    double term = x, sum = x;
    // Each term comes from the one before, so no factorial is computed: n = 1 turns x into -x^3/6,
    // n = 2 turns that into x^5/120, and n = 7 ends the series at x^15.
    for (int n = 1; n <= 7; ++n) {
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

// Folds any angle into [-pi/2, pi/2], where poly_sin is accurate. For 5pi/4 the second step gives
// -3pi/4 and the last one -pi + 3pi/4 = -pi/4, which has the same sine.
double own_sin(double x) {
    const double two_pi = 2 * pi;
    x -= two_pi * std::floor(x / two_pi); // [0, 2pi)
    if (x > pi) x -= two_pi;              // (-pi, pi]
    if (x > pi / 2) x = pi - x;
    else if (x < -pi / 2) x = -pi - x;
    return poly_sin(x);
}

double own_cos(double x) { return own_sin(x + pi / 2); }

struct v3 {
    float x, y, z;
};
v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3 operator*(v3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
v3 mul(v3 a, v3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(v3 a) { return std::sqrt(dot(a, a)); }
// Unit vector of a, or fallback for a length that is tiny, infinite or NaN; the negated comparison
// is what catches NaN. The fallback is returned unscaled, so callers pass a unit vector.
v3 normalized(v3 a, v3 fallback) {
    const float l = length(a);
    if (!(l > 1e-12f) || !std::isfinite(l)) return fallback;
    return a * (1.0f / l);
}
v3 from(vec3 v) { return {v.x, v.y, v.z}; }

struct basis {
    v3 origin, right, up, back; // camera looks along -back
};

// Builds right-handed unit axes. The default camera looks towards -Z and slightly down, which
// gives right = (1, 0, 0). A target equal to the position falls back to looking along -Z.
basis camera_basis(const camera_setup& camera) {
    basis b;
    b.origin = from(camera.position);
    const v3 forward = normalized(from(camera.target) - b.origin, {0, 0, -1});
    v3 right = cross(forward, v3{0, 1, 0});
    // Looking straight up or down makes the first cross product vanish. With forward (0, -1, 0)
    // this second one gives right (1, 0, 0), and up becomes (0, 0, -1).
    if (length(right) < 1e-6f) right = cross(forward, v3{0, 0, -1});
    b.right = normalized(right, {1, 0, 0});
    // Needs no normalizing: right and forward are already perpendicular unit vectors.
    b.up = cross(b.right, forward);
    b.back = forward * -1.0f;
    return b;
}

struct material {
    v3 color;
    float specular;
    int shininess;
};

struct sphere {
    v3 center;
    float radius;
    material m;
};

// The same half edge serves all three axes. Cosine and sine are stored so that they are computed
// once per frame and not per ray.
struct box {
    v3 center;
    float half;
    float cos_a, sin_a; // rotation about Y
    material m;
};

// hit records keep pointers to the materials in here, so a scene must outlive and stay unmoved
// under the hits found in it.
struct scene {
    sphere spheres[3];
    box cube;
    float ground_radius = 9.0f;
    material ground_light{{0.85f, 0.85f, 0.8f}, 0.0f, 1};
    material ground_dark{{0.35f, 0.38f, 0.42f}, 0.0f, 1};
    v3 point_light{4.0f, 6.0f, 5.0f};
    v3 point_color{1.1f, 1.0f, 0.9f};
    v3 sun_direction; // towards the light
    v3 sun_color{0.35f, 0.38f, 0.45f};
    v3 ambient{0.12f, 0.12f, 0.14f};
};

scene make_scene(int frame) {
    int phase = frame % cycle_frames;
    // The % operator keeps the sign of a negative frame: -1 gives phase -1, which becomes 47, the
    // last frame of the cycle.
    if (phase < 0) phase += cycle_frames;
    const double t = 2 * pi * phase / cycle_frames;
    scene s;
    // At frame 12, t is pi/2, so the orbiting sphere stands at about (0, 0.5, 1.6) and the
    // bouncing one is at its top, 1.5. The absolute sine makes two bounces per cycle, and the
    // lowest centre, 0.5, equals the radius, so the sphere just touches the ground.
    s.spheres[0] = {{static_cast<float>(1.6 * own_cos(t)), 0.5f, static_cast<float>(1.6 * own_sin(t))}, 0.5f,
                    {{0.9f, 0.15f, 0.1f}, 1.3f, 60}};
    s.spheres[1] = {{-2.4f, static_cast<float>(0.5 + 1.0 * std::fabs(own_sin(t))), -1.2f}, 0.5f,
                    {{0.15f, 0.3f, 0.95f}, 1.1f, 40}};
    s.spheres[2] = {{2.0f, 0.8f, -2.6f}, 0.8f, {{0.2f, 0.8f, 0.25f}, 0.9f, 25}};
    s.cube = {{0.0f, 0.45f, 0.0f}, 0.45f, static_cast<float>(own_cos(t)), static_cast<float>(own_sin(t)),
              {{0.95f, 0.8f, 0.15f}, 0.4f, 12}};
    s.sun_direction = normalized(v3{-3.0f, 4.0f, 2.0f}, {0, 1, 0});
    return s;
}

// The hit_ functions write this only when they succeed. trace relies on that to keep the nearest
// hit found so far.
struct hit {
    float t = 0;
    v3 normal{0, 0, 0};
    const material* m = nullptr;
    v3 point{0, 0, 0};
};

// Solves the quadratic with its leading factor taken as 1, so d must be a unit vector. From (0, 0,
// 5) along -Z to a radius 1 sphere at the origin: b = -5, c = 24, disc = 1, t = 5 - 1 = 4.
bool hit_sphere(const sphere& s, v3 o, v3 d, float t_max, hit& h) {
    const v3 oc = o - s.center;
    const float b = dot(oc, d);
    const float c = dot(oc, oc) - s.radius * s.radius;
    const float disc = b * b - c;
    if (disc < 0) return false;
    const float root = std::sqrt(disc);
    float t = -b - root;
    // When the near root lies behind or at the start, the far one is tried, which covers a ray
    // that starts inside the sphere.
    if (t < 1e-4f) t = -b + root;
    if (t < 1e-4f || t >= t_max) return false;
    h.t = t;
    h.point = o + d * t;
    h.normal = (h.point - s.center) * (1.0f / s.radius);
    h.m = &s.m;
    return true;
}

// Slab test in the box's own frame (rotated about Y).
bool hit_box(const box& b, v3 o, v3 d, float t_max, hit& h) {
    const v3 rel = o - b.center;
    // world -> local: rotate by -angle
    const v3 lo{b.cos_a * rel.x + b.sin_a * rel.z, rel.y, -b.sin_a * rel.x + b.cos_a * rel.z};
    const v3 ld{b.cos_a * d.x + b.sin_a * d.z, d.y, -b.sin_a * d.x + b.cos_a * d.z};
    // t_near and t_far bound the part of the ray inside all slabs handled so far; once they cross,
    // the box is missed.
    float t_near = -1e30f, t_far = 1e30f;
    int axis = -1;
    float sign = 1;
    const float os[3] = {lo.x, lo.y, lo.z};
    const float ds[3] = {ld.x, ld.y, ld.z};
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to a slab would divide by about zero. It misses if it starts outside that
        // slab, otherwise the slab sets no limit.
        if (std::fabs(ds[i]) < 1e-12f) {
            if (os[i] < -b.half || os[i] > b.half) return false;
            continue;
        }
        float t1 = (-b.half - os[i]) / ds[i];
        float t2 = (b.half - os[i]) / ds[i];
        // The sign of the face entered first: -1 when moving towards plus, +1 after the swap.
        // Starting at x = -2 with direction 1 and half 0.45, t1 = 1.55 and t2 = 2.45, so the ray
        // enters through the -x face.
        float s = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > t_near) {
            t_near = t1;
            axis = i;
            sign = s;
        }
        t_far = std::min(t_far, t2);
        if (t_near > t_far) return false;
    }
    // A ray that starts inside the box has a negative t_near and counts as a miss.
    if (axis < 0 || t_near < 1e-4f || t_near >= t_max) return false;
    v3 ln{0, 0, 0};
    if (axis == 0) ln.x = sign;
    else if (axis == 1) ln.y = sign;
    else ln.z = sign;
    h.t = t_near;
    h.point = o + d * t_near;
    h.normal = {b.cos_a * ln.x - b.sin_a * ln.z, ln.y, b.sin_a * ln.x + b.cos_a * ln.z}; // local -> world
    h.m = &b.m;
    return true;
}

// Intersects the plane y = 0 and then cuts it to a disc. Nearly horizontal rays are dropped first,
// so the division stays finite.
bool hit_ground(const scene& s, v3 o, v3 d, float t_max, hit& h) {
    if (d.y > -1e-6f && d.y < 1e-6f) return false;
    const float t = -o.y / d.y;
    if (t < 1e-4f || t >= t_max) return false;
    const v3 p = o + d * t;
    if (p.x * p.x + p.z * p.z > s.ground_radius * s.ground_radius) return false;
    h.t = t;
    h.point = p;
    h.normal = {0, 1, 0};
    // floor and not a plain cast, which would round -0.5 and 0.5 to the same square. Point (-0.5,
    // 0.5) gives -1 + 0, odd and dark; (0.5, 0.5) gives 0, light.
    const int cx = static_cast<int>(std::floor(p.x));
    const int cz = static_cast<int>(std::floor(p.z));
    h.m = ((cx + cz) & 1) ? &s.ground_dark : &s.ground_light;
    return true;
}

// Nearest hit below t_max. Each test gets the nearest distance so far as its limit, so a later
// object overwrites h only when it is closer. On a miss h stays as it was.
bool trace(const scene& s, v3 o, v3 d, float t_max, hit& h) {
    bool any = false;
    float nearest = t_max;
    for (const sphere& sp : s.spheres)
        if (hit_sphere(sp, o, d, nearest, h)) {
            any = true;
            nearest = h.t;
        }
    if (hit_box(s.cube, o, d, nearest, h)) {
        any = true;
        nearest = h.t;
    }
    if (hit_ground(s, o, d, nearest, h)) any = true;
    return any;
}

// Limited to the distance of the light, so objects behind the light cast no shadow on p.
bool in_shadow(const scene& s, v3 p, v3 to_light, float distance) {
    hit h;
    return trace(s, p, to_light, distance, h);
}

// x to a whole power by squaring (no library pow, so both targets agree).
float power(float x, int n) {
    // For n = 12 (binary 1100) the result picks up x^4 and then x^8. An n of 0 or less gives 1.
    float result = 1;
    while (n > 0) {
        if (n & 1) result *= x;
        x *= x;
        n >>= 1;
    }
    return result;
}

// Ambient light plus, for each light that reaches the point, a diffuse and a specular part. The
// sum may exceed 1; to_byte clamps it, while the real colour keeps it.
v3 shade(const scene& s, const hit& h, v3 view_dir) {
    const material& m = *h.m;
    // Lifts the start of the shadow rays off the surface, which would otherwise shadow itself
    // through rounding.
    const v3 p = h.point + h.normal * 1e-3f;
    v3 result = mul(m.color, s.ambient);
    struct light {
        v3 direction;
        v3 color;
        float distance;
    };
    const v3 to_point = s.point_light - p;
    const float point_distance = length(to_point);
    const light lights[2] = {{to_point * (1.0f / point_distance), s.point_color, point_distance},
                             {s.sun_direction, s.sun_color, 1e30f}};
    for (const light& l : lights) {
        const float diffuse = dot(h.normal, l.direction);
        // A surface turned away from the light is rejected before the costlier shadow ray is
        // traced.
        if (diffuse <= 0 || in_shadow(s, p, l.direction, l.distance)) continue;
        result = result + mul(m.color, l.color) * diffuse;
        if (m.specular > 0) {
            // view_dir runs from the camera to the surface, hence the minus. The highlight takes
            // the light's colour, not the material's.
            const v3 half = normalized(l.direction - view_dir, h.normal);
            const float nh = std::max(0.0f, dot(h.normal, half));
            result = result + l.color * (m.specular * power(nh, m.shininess));
        }
    }
    return result;
}

// The negated test sends NaN to 0 as well. 0.5 gives 127.5 + 0.5 = 128.
uint8_t to_byte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

} // namespace

// The last column moves the camera position to the origin. As the third row is back, points in
// front of the camera get a negative z.
void camera_matrix(const camera_setup& camera, float matrix[16]) {
    const basis b = camera_basis(camera);
    const v3 rows[3] = {b.right, b.up, b.back};
    for (int r = 0; r < 3; ++r) {
        matrix[r * 4 + 0] = rows[r].x;
        matrix[r * 4 + 1] = rows[r].y;
        matrix[r * 4 + 2] = rows[r].z;
        matrix[r * 4 + 3] = -dot(rows[r], b.origin);
    }
    matrix[12] = matrix[13] = matrix[14] = 0;
    matrix[15] = 1;
}

void render_frame(const camera_setup& camera, int frame, int width, int height, bool real_color,
                  frame_buffers& out, const std::function<void(float)>& progress, int samples) {
    samples = std::clamp(samples, 1, max_samples);
    // Reset before the size check, so a refused size leaves an empty frame and not the previous
    // contents.
    out = frame_buffers{};
    if (width <= 0 || height <= 0 || width > max_size || height > max_size) {
        if (progress) progress(1.0f);
        return;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    out.width = width;
    out.height = height;
    out.has_real_color = real_color;
    out.pixels.assign(count, pixel_rgba{0, 0, 0, 0});
    out.z.assign(count, background_z);
    if (real_color) out.real_color.assign(count, real_color_value{0, 0, 0});

    const scene s = make_scene(frame);
    const basis b = camera_basis(camera);
    // The vertical angle. The limits also catch NaN and keep the tangent finite; 45 degrees gives
    // a half angle of 22.5 and tan_half of about 0.414.
    double fov = camera.fov_degrees;
    if (!(fov > 1.0)) fov = 1.0;
    if (fov > 170.0) fov = 170.0;
    const double half = fov * pi / 360.0;
    const float tan_half = static_cast<float>(own_sin(half) / own_cos(half));
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // About eight reports per frame: with 480 rows, one every 60. The last row is left to the
    // final progress(1.0f), so 1 is not reported twice.
    const int report_every = std::max(1, height / 8);

    // The direction of the ray through (px, py) in pixel units.
    auto ray = [&](float px, float py) {
        // Maps pixels to -1 ... 1 across the image. y is flipped because row 0 is the top, and
        // aspect widens x so that pixels stay square.
        const float sx = (2.0f * px / static_cast<float>(width) - 1.0f) * tan_half * aspect;
        const float sy = (1.0f - 2.0f * py / static_cast<float>(height)) * tan_half;
        return normalized(b.right * sx + b.up * sy - b.back, b.back * -1.0f);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const v3 d = ray(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            hit h;
            // The centre ray alone decides coverage: if it misses, the pixel stays background even
            // where other sample rays would hit.
            if (!trace(s, b.origin, d, 1e30f, h)) continue;
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            v3 c = shade(s, h, d);
            // With samples = 2 the offsets are 0.25 and 0.75, four rays in all. A ray that misses
            // adds nothing but still counts in the divisor.
            if (samples > 1) {
                v3 sum{0, 0, 0};
                for (int j = 0; j < samples; ++j)
                    for (int k = 0; k < samples; ++k) {
                        const v3 dj = ray(static_cast<float>(x) + (static_cast<float>(k) + 0.5f) / static_cast<float>(samples),
                                          static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / static_cast<float>(samples));
                        hit hj;
                        if (trace(s, b.origin, dj, 1e30f, hj)) sum = sum + shade(s, hj, dj);
                    }
                c = sum * (1.0f / static_cast<float>(samples * samples));
            }
            out.pixels[i] = pixel_rgba{to_byte(c.x), to_byte(c.y), to_byte(c.z), 255};
            out.z[i] = h.t; // d is a unit vector: t is the distance from the camera
            if (real_color) out.real_color[i] = real_color_value{c.x, c.y, c.z};
        }
        if (progress && (y + 1) % report_every == 0 && y + 1 < height)
            progress(static_cast<float>(y + 1) / static_cast<float>(height));
    }
    if (progress) progress(1.0f);
}

} // namespace reference_host
