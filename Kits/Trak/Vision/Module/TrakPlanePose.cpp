// Poses solved from points and read off homographies.
#include "Kits/Trak/Vision/Module/TrakPlanePose.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include "Kits/Trak/Vision/TrakPoseMath.h"

namespace TrakVisionInternal
{
namespace
{
// A pose in the camera's image axes as the engine camera has it: y up, so
// y flips on both sides of the rotation.
void EnginePose(const cv::Matx33d& rot, const cv::Vec3d& tvec, float position[3], float rotation[4])
{
    // The flip is its own inverse, so the product is still a proper rotation: only entries pairing
    // y with x or z change sign, as (0, 1) does, while (1, 1) keeps its own.
    const cv::Matx33d flip(1, 0, 0, 0, -1, 0, 0, 0, 1);
    const cv::Matx33d m = flip * rot * flip;
    position[0] = float(tvec[0]);
    position[1] = float(-tvec[1]);
    position[2] = float(tvec[2]);
    double rows[3][3];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            rows[a][b] = m(a, b);
    TrakQuaternionFromMatrix(rows, rotation);
}
} // namespace

// IPPE gives a closed-form start from at least four coplanar points and Levenberg-Marquardt then
// refines it in place. On failure the output arrays are left unwritten.
double TrakSolvePose(const cv::Matx33d& camera, const std::vector<cv::Point3f>& object,
                     const std::vector<cv::Point2f>& image, float position[3], float rotation[4])
{
    cv::Vec3d rvec, tvec;
    if (object.size() < 4 || !cv::solvePnP(object, image, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE))
        return -1;
    cv::solvePnPRefineLM(object, image, camera, cv::noArray(), rvec, tvec);
    std::vector<cv::Point2f> projected;
    cv::projectPoints(object, rvec, tvec, camera, cv::noArray(), projected);
    double sum = 0;
    for (size_t i = 0; i < image.size(); ++i)
    {
        const cv::Point2f d = projected[i] - image[i];
        sum += d.dot(d);
    }
    cv::Matx33d rot;
    cv::Rodrigues(rvec, rot);
    EnginePose(rot, tvec, position, rotation);
    return std::sqrt(sum / double(image.size()));
}

// `image` needs a point for each one in `object`, as the loops index both by the size of `object`.
// The outputs are written only on success.
double PlanePose(const cv::Matx33d& camera, const cv::Matx33d& toImage, const std::vector<cv::Point3f>& object,
                 const std::vector<cv::Point2f>& image, float position[3], float rotation[4])
{
    // With z 0 on the plane, the columns left are the rotation's first two and the position, all
    // times one unknown scale.
    const cv::Matx33d a = camera.inv() * toImage;
    const cv::Vec3d a1(a(0, 0), a(1, 0), a(2, 0)), a2(a(0, 1), a(1, 1), a(2, 1)), a3(a(0, 2), a(1, 2), a(2, 2));
    const double n1 = cv::norm(a1), n2 = cv::norm(a2);
    if (object.size() < 4 || n1 < DBL_EPSILON || n2 < DBL_EPSILON)
        return -1;
    // Both rotation columns should have length 1, so their mean length sets the scale: lengths 4
    // and 6 give 0.2.
    double lambda = 2.0 / (n1 + n2);
    // A homography's sign is arbitrary. Negating the scale turns r1, r2 and t together, and their
    // cross product r3 stays the same.
    if (a3[2] * lambda < 0) // in front of the camera
        lambda = -lambda;
    const cv::Vec3d r1 = a1 * lambda, r2 = a2 * lambda;
    cv::Vec3d t = a3 * lambda;
    const cv::Vec3d r3 = r1.cross(r2);
    cv::Matx33d raw(r1[0], r2[0], r3[0], r1[1], r2[1], r3[1], r1[2], r2[2], r3[2]);
    // The nearest rotation.
    cv::Matx33d u, vt;
    cv::Matx31d w;
    // Noise leaves r1 and r2 neither quite unit nor perpendicular; dropping the singular values w
    // removes that stretch.
    cv::SVD::compute(raw, w, u, vt);
    cv::Matx33d rot = u * vt;
    if (cv::determinant(rot) < 0)
        rot = u * cv::Matx33d(1, 0, 0, 0, 1, 0, 0, 0, -1) * vt;

    const double fx = camera(0, 0), fy = camera(1, 1), cx = camera(0, 2), cy = camera(1, 2);
    // Sum of squared pixel distances. One point at or behind the camera makes it DBL_MAX, so a
    // step leading there is refused and a start there skips the loop.
    auto error = [&](const cv::Matx33d& r, const cv::Vec3d& tr)
    {
        double e = 0;
        for (size_t i = 0; i < object.size(); ++i)
        {
            const cv::Vec3d c = r * cv::Vec3d(object[i].x, object[i].y, object[i].z) + tr;
            if (c[2] <= 0)
                return DBL_MAX;
            const double du = fx * c[0] / c[2] + cx - image[i].x, dv = fy * c[1] / c[2] + cy - image[i].y;
            e += du * du + dv * dv;
        }
        return e;
    };
    // Levenberg-Marquardt; the rotation is updated by a small turn on the left.
    double e = error(rot, t), damping = 1e-3;
    for (int iteration = 0; iteration < 10 && e > 0 && e < DBL_MAX; ++iteration)
    {
        cv::Matx66d jtj = cv::Matx66d::zeros();
        cv::Vec6d jtr = cv::Vec6d::all(0);
        for (size_t i = 0; i < object.size(); ++i)
        {
            const cv::Vec3d turned = rot * cv::Vec3d(object[i].x, object[i].y, object[i].z), c = turned + t;
            // The loop runs only while e is below DBL_MAX, so every depth is positive here.
            const double iz = 1.0 / c[2];
            const double ru = fx * c[0] * iz + cx - image[i].x, rv = fy * c[1] * iz + cy - image[i].y;
            // d(u, v)/d(camera point), then the camera point by turn (-[turned]x) and by position (identity).
            const double du[3] = {fx * iz, 0, -fx * c[0] * iz * iz}, dv[3] = {0, fy * iz, -fy * c[1] * iz * iz};
            const double x = turned[0], y = turned[1], z = turned[2];
            // A small turn w moves the point by w x turned, before t is added. For turned (0, 0,
            // 1), a turn about y moves it along x by z = 1.
            const double dTurn[3][3] = {{0, z, -y}, {-z, 0, x}, {y, -x, 0}}; // rows: camera point axes
            double ju[6], jv[6];
            for (int k = 0; k < 3; ++k)
            {
                ju[k] = du[0] * dTurn[0][k] + du[1] * dTurn[1][k] + du[2] * dTurn[2][k];
                jv[k] = dv[0] * dTurn[0][k] + dv[1] * dTurn[1][k] + dv[2] * dTurn[2][k];
                ju[3 + k] = du[k];
                jv[3 + k] = dv[k];
            }
            for (int r = 0; r < 6; ++r)
            {
                jtr[r] += ju[r] * ru + jv[r] * rv;
                for (int c2 = 0; c2 < 6; ++c2)
                    jtj(r, c2) += ju[r] * ju[c2] + jv[r] * jv[c2];
            }
        }
        bool improved = false;
        for (int attempt = 0; attempt < 6 && !improved; ++attempt)
        {
            cv::Matx66d damped = jtj;
            // Scaling the diagonal damps each parameter relative to its own curvature, so turns
            // and distances need no common unit.
            for (int k = 0; k < 6; ++k)
                damped(k, k) *= 1.0 + damping;
            cv::Vec6d step;
            if (!cv::solve(damped, -jtr, step, cv::DECOMP_CHOLESKY))
            {
                damping *= 10;
                continue;
            }
            cv::Matx33d turn;
            cv::Rodrigues(cv::Vec3d(step[0], step[1], step[2]), turn);
            const cv::Matx33d nextRot = turn * rot;
            const cv::Vec3d nextT = t + cv::Vec3d(step[3], step[4], step[5]);
            const double next = error(nextRot, nextT);
            // The pose is unchanged after a refusal, so the same jtj and jtr serve the next,
            // shorter step.
            if (next >= e)
            {
                damping *= 10;
                continue;
            }
            // Compared before e is overwritten; a relative gain under 1e-10 keeps this step and
            // ends the outer loop.
            const bool settled = e - next < 1e-10 * e;
            rot = nextRot, t = nextT, e = next;
            damping = std::max(damping / 10, 1e-9);
            improved = true;
            if (settled)
                iteration = 10;
        }
        if (!improved)
            break;
    }
    if (e == DBL_MAX)
        return -1;
    EnginePose(rot, t, position, rotation);
    // The mean is per point, not per coordinate: four points each off by (3, 4) sum to 100 and
    // give 5.
    return std::sqrt(e / double(object.size()));
}
} // namespace TrakVisionInternal
