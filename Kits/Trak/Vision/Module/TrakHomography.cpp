#include "Kits/Trak/Vision/Module/TrakHomography.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <immintrin.h>

namespace
{
// Both point sets are centred on their mean and scaled to a mean distance of
// sqrt 2, so the small systems stay well conditioned; errors in the
// destination's units scale by its factor alone.
struct Normalised
{
    std::vector<cv::Point2d> points;
    double scale = 1, cx = 0, cy = 0;

    void Make(const std::vector<cv::Point2f>& in)
    {
        cx = cy = 0;
        for (const cv::Point2f& p : in)
            cx += p.x, cy += p.y;
        cx /= double(in.size()), cy /= double(in.size());
        double spread = 0;
        for (const cv::Point2f& p : in)
            spread += std::hypot(p.x - cx, p.y - cy);
        spread /= double(in.size());
        scale = spread > 0 ? std::sqrt(2.0) / spread : 1.0;
        points.resize(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            points[i] = cv::Point2d((in[i].x - cx) * scale, (in[i].y - cy) * scale);
    }
    cv::Matx33d Matrix() const { return cv::Matx33d(scale, 0, -scale * cx, 0, scale, -scale * cy, 0, 0, 1); }
};

// Solves the n x n system held as rows of n coefficients and the right-hand
// side by elimination with partial pivoting; false when it is singular.
template <int n> bool SolveInPlace(double (&a)[n][n + 1], double (&x)[n])
{
    for (int c = 0; c < n; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12)
            return false;
        if (pivot != c)
            std::swap(a[pivot], a[c]);
        for (int r = c + 1; r < n; ++r)
        {
            // A zero factor changes nothing (the entries are finite): half
            // the rows of a four-point system start with zeros.
            if (a[r][c] == 0)
                continue;
            const double f = a[r][c] / a[c][c];
            for (int k = c; k <= n; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (int r = n - 1; r >= 0; --r)
    {
        double s = a[r][n];
        for (int k = r + 1; k < n; ++k)
            s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
    return true;
}

// The homography (its last entry 1) that maps four points exactly.
bool FromFour(const cv::Point2d* s, const cv::Point2d* d, double (&h)[8])
{
    double a[8][9];
    for (int i = 0; i < 4; ++i)
    {
        const double x = s[i].x, y = s[i].y, u = d[i].x, v = d[i].y;
        const double ru[9] = {x, y, 1, 0, 0, 0, -x * u, -y * u, u};
        const double rv[9] = {0, 0, 0, x, y, 1, -x * v, -y * v, v};
        std::copy(ru, ru + 9, a[2 * i]);
        std::copy(rv, rv + 9, a[2 * i + 1]);
    }
    return SolveInPlace<8>(a, h);
}

double Turn(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// A sample fits one homography only if no three of its points lie on a line
// and every triangle of them turns the same way in both sets (or every one
// the other way).
bool UsableSample(const cv::Point2d* s, const cv::Point2d* d)
{
    static const int kTriangles[4][3] = {{0, 1, 2}, {1, 2, 3}, {0, 2, 3}, {0, 1, 3}};
    // Most samples of a frame without the picture fail at the first triangle
    // that turns otherwise than the first did.
    int firstFlipped = -1;
    for (const int* t : kTriangles)
    {
        const double ts = Turn(s[t[0]], s[t[1]], s[t[2]]), td = Turn(d[t[0]], d[t[1]], d[t[2]]);
        if (std::fabs(ts) < 1e-6 || std::fabs(td) < 1e-6)
            return false;
        const int flipped = (ts > 0) != (td > 0) ? 1 : 0;
        if (firstFlipped < 0)
            firstFlipped = flipped;
        else if (flipped != firstFlipped)
            return false;
    }
    return true;
}

bool Project(const double h[8], const cv::Point2d& p, double& u, double& v)
{
    const double w = h[6] * p.x + h[7] * p.y + 1.0;
    if (std::fabs(w) < DBL_EPSILON)
        return false;
    u = (h[0] * p.x + h[1] * p.y + h[2]) / w;
    v = (h[3] * p.x + h[4] * p.y + h[5]) / w;
    return true;
}

double SquaredError(const double h[8], const cv::Point2d& s, const cv::Point2d& d)
{
    double u, v;
    if (!Project(h, s, u, v))
        return DBL_MAX;
    return (u - d.x) * (u - d.x) + (v - d.y) * (v - d.y);
}

// The pairs as separate coordinate arrays, for counting a sample's inliers
// four at a time.
struct Columns
{
    std::vector<double> sx, sy, dx, dy;
    void Make(const std::vector<cv::Point2d>& s, const std::vector<cv::Point2d>& d)
    {
        sx.resize(s.size()), sy.resize(s.size()), dx.resize(s.size()), dy.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i)
            sx[i] = s[i].x, sy[i] = s[i].y, dx[i] = d[i].x, dy[i] = d[i].y;
    }
};

// Marks the pairs that `h` maps within the limit and returns how many it
// marked; stops early where the pairs left cannot bring the count to
// `needed` (the marks are then incomplete). The arithmetic is SquaredError's,
// in its order and without fused steps, so the marks are the same.
// From pair `from` on, with `count` inliers before it.
int CountInliersFrom(const double h[8], const Columns& c, int from, int count, int n, double limit, int needed,
                     uint8_t* marks)
{
    for (int i = from; i < n && count + (n - i) >= needed; ++i)
    {
        marks[i] = SquaredError(h, cv::Point2d(c.sx[size_t(i)], c.sy[size_t(i)]),
                                cv::Point2d(c.dx[size_t(i)], c.dy[size_t(i)])) <= limit
                       ? 1
                       : 0;
        count += marks[i];
    }
    return count;
}

int CountInliersPlain(const double h[8], const Columns& c, int n, double limit, int needed, uint8_t* marks)
{
    return CountInliersFrom(h, c, 0, 0, n, limit, needed, marks);
}

__attribute__((target("avx2"))) int CountInliersAvx2(const double h[8], const Columns& c, int n, double limit,
                                                     int needed, uint8_t* marks)
{
    const __m256d h0 = _mm256_set1_pd(h[0]), h1 = _mm256_set1_pd(h[1]), h2 = _mm256_set1_pd(h[2]);
    const __m256d h3 = _mm256_set1_pd(h[3]), h4 = _mm256_set1_pd(h[4]), h5 = _mm256_set1_pd(h[5]);
    const __m256d h6 = _mm256_set1_pd(h[6]), h7 = _mm256_set1_pd(h[7]), one = _mm256_set1_pd(1.0);
    const __m256d bound = _mm256_set1_pd(limit), epsilon = _mm256_set1_pd(DBL_EPSILON);
    const __m256d sign = _mm256_set1_pd(-0.0);
    int count = 0, i = 0;
    for (; i + 4 <= n && count + (n - i) >= needed; i += 4)
    {
        const __m256d x = _mm256_loadu_pd(&c.sx[size_t(i)]), y = _mm256_loadu_pd(&c.sy[size_t(i)]);
        const __m256d w = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h6, x), _mm256_mul_pd(h7, y)), one);
        const __m256d u = _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h0, x), _mm256_mul_pd(h1, y)), h2), w);
        const __m256d v = _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h3, x), _mm256_mul_pd(h4, y)), h5), w);
        const __m256d du = _mm256_sub_pd(u, _mm256_loadu_pd(&c.dx[size_t(i)]));
        const __m256d dv = _mm256_sub_pd(v, _mm256_loadu_pd(&c.dy[size_t(i)]));
        const __m256d e = _mm256_add_pd(_mm256_mul_pd(du, du), _mm256_mul_pd(dv, dv));
        // A point the sample sends to infinity is no inlier.
        const __m256d finite = _mm256_cmp_pd(_mm256_andnot_pd(sign, w), epsilon, _CMP_GE_OQ);
        const int in = _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(e, bound, _CMP_LE_OQ), finite));
        for (int k = 0; k < 4; ++k)
            marks[i + k] = uint8_t((in >> k) & 1);
        count += __builtin_popcount(unsigned(in));
    }
    return CountInliersFrom(h, c, i, count, n, limit, needed, marks);
}

int CountInliers(const double h[8], const Columns& c, int n, double limit, int needed, uint8_t* marks)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? CountInliersAvx2(h, c, n, limit, needed, marks) : CountInliersPlain(h, c, n, limit, needed, marks);
}

// Samples drawn at least, whatever the bound on useful fits.
constexpr int kFewestSamples = 100;

// Samples needed to draw one of inliers only with the given confidence.
int SamplesNeeded(double confidence, double outlierShare, int maxIterations)
{
    const double num = std::log(std::max(1.0 - confidence, DBL_MIN));
    const double denom = std::log(std::max(1.0 - std::pow(1.0 - outlierShare, 4), DBL_MIN));
    if (denom >= 0 || -num >= double(maxIterations) * -denom)
        return maxIterations;
    return int(std::lround(num / denom));
}

// Levenberg-Marquardt over the eight entries: the sum of squared
// reprojection errors of the marked pairs.
void Refine(const std::vector<cv::Point2d>& s, const std::vector<cv::Point2d>& d, const std::vector<uint8_t>& use,
            double h[8])
{
    auto cost = [&](const double* m)
    {
        double e = 0;
        for (size_t i = 0; i < s.size(); ++i)
            if (use[i])
                e += SquaredError(m, s[i], d[i]);
        return e;
    };
    double error = cost(h), lambda = 1e-3;
    for (int iteration = 0; iteration < 10 && error > 0; ++iteration)
    {
        double jtj[8][8] = {}, jtr[8] = {};
        for (size_t i = 0; i < s.size(); ++i)
        {
            double u, v;
            if (!use[i] || !Project(h, s[i], u, v))
                continue;
            const double x = s[i].x, y = s[i].y, w = 1.0 / (h[6] * x + h[7] * y + 1.0);
            const double ju[8] = {x * w, y * w, w, 0, 0, 0, -u * x * w, -u * y * w};
            const double jv[8] = {0, 0, 0, x * w, y * w, w, -v * x * w, -v * y * w};
            const double ru = u - d[i].x, rv = v - d[i].y;
            for (int a = 0; a < 8; ++a)
            {
                jtr[a] += ju[a] * ru + jv[a] * rv;
                for (int b = 0; b <= a; ++b)
                    jtj[a][b] += ju[a] * ju[b] + jv[a] * jv[b];
            }
        }
        bool improved = false;
        for (int attempt = 0; attempt < 6 && !improved; ++attempt)
        {
            double a[8][9], step[8], next[8];
            for (int r = 0; r < 8; ++r)
            {
                for (int c = 0; c < 8; ++c)
                    a[r][c] = r >= c ? jtj[r][c] : jtj[c][r];
                a[r][r] *= 1.0 + lambda;
                a[r][8] = -jtr[r];
            }
            if (!SolveInPlace<8>(a, step))
            {
                lambda *= 10;
                continue;
            }
            for (int k = 0; k < 8; ++k)
                next[k] = h[k] + step[k];
            const double e = cost(next);
            if (e >= error)
            {
                lambda *= 10;
                continue;
            }
            const bool settled = error - e < 1e-10 * error;
            std::copy(next, next + 8, h);
            error = e;
            lambda = std::max(lambda / 10, 1e-9);
            improved = true;
            if (settled)
                return;
        }
        if (!improved)
            return;
    }
}
} // namespace

bool FitTrakHomography(const std::vector<cv::Point2f>& src, const std::vector<cv::Point2f>& dst, double threshold,
                       int maxIterations, double confidence, cv::Matx33d& h, std::vector<uint8_t>& inliers,
                       int minInliers, int* samplesDrawn)
{
    const int n = int(src.size());
    inliers.assign(src.size(), 0);
    if (n < 4 || dst.size() != src.size())
        return false;
    Normalised s, d;
    s.Make(src);
    d.Make(dst);
    const double limit = threshold * threshold * d.scale * d.scale;

    // The same seed on every call: the same pairs give the same fit.
    cv::RNG random(~uint64_t(0));
    double best[8] = {};
    // A sample of inliers fits their noise too and may miss some of them: the
    // bound that a fit of `minInliers` gives is taken with a floor.
    const int useful = std::max(minInliers, 4);
    const double fewestInliers = double(std::min(useful, n));
    int bestCount = 0;
    // Until a useful fit is found, every sample drawn counts toward that
    // bound and its floor, the ones skipped as unusable too: a sample of a
    // plane's inliers is usable, so skipping the others makes drawing one no
    // likelier. Once one is found, the best fit's own bound over usable
    // samples decides.
    const int uselessAfter = SamplesNeeded(confidence, 1.0 - fewestInliers / double(n), maxIterations);
    const int fewest = std::min(kFewestSamples, maxIterations);
    int iterations = maxIterations, drawn = 0;
    std::vector<uint8_t> marks(src.size());
    Columns columns;
    columns.Make(s.points, d.points);
    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        cv::Point2d ss[4], ds[4];
        bool found = false;
        for (int attempt = 0; attempt < 1000 && !found; ++attempt)
        {
            int picked[4];
            for (int k = 0; k < 4; ++k)
            {
                bool again = true;
                while (again)
                {
                    picked[k] = n == 4 ? k : int(random.uniform(0, n));
                    again = std::find(picked, picked + k, picked[k]) != picked + k;
                }
                ss[k] = s.points[size_t(picked[k])];
                ds[k] = d.points[size_t(picked[k])];
            }
            found = UsableSample(ss, ds);
            ++drawn;
        }
        double m[8];
        if (!found)
            break;
        if (!FromFour(ss, ds, m))
            continue;
        // Counting stops where the pairs left cannot make this the best
        // useful fit; such a sample changes nothing.
        const int needed = std::max(bestCount + 1, useful);
        const int count = CountInliers(m, columns, n, limit, needed, marks.data());
        if (count >= needed)
        {
            bestCount = count;
            std::copy(m, m + 8, best);
            inliers.swap(marks);
            marks.resize(src.size());
            iterations = std::min(iterations, SamplesNeeded(confidence, double(n - count) / double(n), maxIterations));
        }
        if (n == 4)
            break;
        if (bestCount < useful && drawn >= std::max(fewest, uselessAfter))
            break;
    }
    if (samplesDrawn != nullptr)
        *samplesDrawn = drawn;
    if (bestCount < useful)
    {
        std::fill(inliers.begin(), inliers.end(), 0);
        return false;
    }
    // A sample of four fits its own noise: the inliers are marked again by
    // the refined fit, which is refined once more over them.
    Refine(s.points, d.points, inliers, best);
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        marks[size_t(i)] = SquaredError(best, s.points[size_t(i)], d.points[size_t(i)]) <= limit ? 1 : 0;
        count += marks[size_t(i)];
    }
    if (count >= 4 && marks != inliers)
    {
        inliers.swap(marks);
        Refine(s.points, d.points, inliers, best);
    }
    const cv::Matx33d normal(best[0], best[1], best[2], best[3], best[4], best[5], best[6], best[7], 1.0);
    h = d.Matrix().inv() * normal * s.Matrix();
    if (std::fabs(h(2, 2)) < DBL_EPSILON)
        return false;
    h *= 1.0 / h(2, 2);
    return true;
}
