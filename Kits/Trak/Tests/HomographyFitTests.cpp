// The tracker's robust homography fit on pairs with a known answer.
#include <gtest/gtest.h>
#include <random>
#include "Kits/Trak/Vision/Module/TrakHomography.h"

namespace
{
cv::Point2f Apply(const cv::Matx33d& h, const cv::Point2f& p)
{
    const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
    return cv::Point2f(float(v[0] / v[2]), float(v[1] / v[2]));
}
} // namespace

TEST(TrakHomographyFit, RecoversThePlaneAndMarksTheOutliers)
{
    // A picture 512 pixels across seen small and steep, and nearly face on.
    const cv::Matx33d steep(0.31, 0.12, 180, -0.05, 0.18, 140, 0.0002, 0.0009, 1);
    const cv::Matx33d flat(0.6, 0.02, 100, -0.03, 0.58, 80, 0.00001, -0.00002, 1);
    struct Case
    {
        const cv::Matx33d* truth;
        double outlierShare, noise;
    } cases[] = {{&flat, 0.0, 0.0}, {&flat, 0.3, 0.0}, {&steep, 0.1, 0.0}, {&steep, 0.6, 0.0}, {&steep, 0.2, 0.3}};
    for (const Case& c : cases)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> onPicture(0, 512), anywhere(0, 640);
        std::normal_distribution<float> noise(0, float(c.noise));
        std::vector<cv::Point2f> src, dst;
        std::vector<uint8_t> outlier;
        for (int i = 0; i < 150; ++i)
        {
            src.emplace_back(onPicture(random), onPicture(random));
            const bool wrong = float(i) < float(c.outlierShare * 150);
            dst.push_back(wrong ? cv::Point2f(anywhere(random), anywhere(random) * 0.75f)
                                : Apply(*c.truth, src.back()) + cv::Point2f(noise(random), noise(random)));
            // A wrong pair that happens to land near its true place is no outlier.
            outlier.push_back(wrong && cv::norm(dst.back() - Apply(*c.truth, src.back())) > 2.0 ? 1 : 0);
        }
        cv::Matx33d h;
        std::vector<uint8_t> inliers;
        ASSERT_TRUE(FitTrakHomography(src, dst, 2.0, 2000, 0.995, h, inliers));
        ASSERT_EQ(inliers.size(), src.size());
        for (size_t i = 0; i < src.size(); ++i)
            EXPECT_EQ(inliers[i], outlier[i] ? 0 : 1) << "pair " << i << ", outliers " << c.outlierShare;
        // The picture's corners land where the true homography puts them.
        const double tolerance = c.noise > 0 ? 0.25 : 1e-3;
        for (const cv::Point2f corner :
             {cv::Point2f(0, 0), cv::Point2f(512, 0), cv::Point2f(512, 512), cv::Point2f(0, 512)})
            EXPECT_LE(cv::norm(Apply(h, corner) - Apply(*c.truth, corner)), tolerance) << "outliers " << c.outlierShare;

        // The same pairs give the same answer.
        cv::Matx33d again;
        std::vector<uint8_t> againInliers;
        ASSERT_TRUE(FitTrakHomography(src, dst, 2.0, 2000, 0.995, again, againInliers));
        EXPECT_EQ(againInliers, inliers);
        EXPECT_EQ(cv::norm(again - h, cv::NORM_INF), 0.0);
    }
}

TEST(TrakHomographyFit, TooFewOrCollinearPairsFitNothing)
{
    cv::Matx33d h;
    std::vector<uint8_t> inliers;
    const std::vector<cv::Point2f> three = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_FALSE(FitTrakHomography(three, three, 2.0, 2000, 0.995, h, inliers));
    EXPECT_EQ(inliers, std::vector<uint8_t>(3, 0));
    std::vector<cv::Point2f> line;
    for (int i = 0; i < 20; ++i)
        line.emplace_back(float(i) * 7, float(i) * 3 + 5);
    EXPECT_FALSE(FitTrakHomography(line, line, 2.0, 2000, 0.995, h, inliers));
    EXPECT_EQ(inliers, std::vector<uint8_t>(20, 0));
    // Four pairs that turn one way in one set and the other way in the other: no plane seen from in front.
    const std::vector<cv::Point2f> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<cv::Point2f> twisted = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    EXPECT_FALSE(FitTrakHomography(square, twisted, 2.0, 2000, 0.995, h, inliers));
    // Four that fit exactly.
    const std::vector<cv::Point2f> moved = {{5, 3}, {26, 4}, {24, 22}, {4, 20}};
    ASSERT_TRUE(FitTrakHomography(square, moved, 2.0, 2000, 0.995, h, inliers));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LE(cv::norm(Apply(h, square[i]) - moved[i]), 1e-3);
}

// Pairs that hold no plane, where a fit of fewer than 15 inliers is of no
// use: sampling stops once a sample of 15 inliers would have been drawn with
// the confidence asked (1,354 samples among 60 pairs at 0.995), or after the
// floor of 100 samples where fewer would do, the samples skipped as unusable
// counted too (counting only the usable ones drew about five times that).
TEST(TrakHomographyFit, PairsWithoutAPlaneStopAtTheBoundOnUsefulFits)
{
    for (const auto& [pairs, bound] : {std::pair{60, 1354}, std::pair{20, 100}})
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> x(0, 640), y(0, 480);
        std::vector<cv::Point2f> src, dst;
        for (int i = 0; i < pairs; ++i)
        {
            src.emplace_back(x(random), y(random));
            dst.emplace_back(x(random), y(random));
        }
        cv::Matx33d h;
        std::vector<uint8_t> inliers;
        int drawn = 0;
        EXPECT_FALSE(FitTrakHomography(src, dst, 4.0, 2000, 0.995, h, inliers, 15, &drawn)) << pairs << " pairs";
        EXPECT_EQ(inliers, std::vector<uint8_t>(size_t(pairs), 0)) << pairs << " pairs";
        EXPECT_GE(drawn, bound) << pairs << " pairs";
        EXPECT_LT(drawn, 2 * bound) << pairs << " pairs";
    }
}
