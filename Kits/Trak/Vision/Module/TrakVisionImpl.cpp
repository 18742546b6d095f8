// Detection, tracking and pose of planar image targets, virtual buttons
// and frame markers over OpenCV: the tracker the kit loads. Each of its
// concepts has a file of its own: the targets and the geometry of their
// pictures (TrakPlanarTarget), their detection (TrakTargetDetection), their
// alignment from frame to frame (TrakTargetAlignment), the checks before a
// pose is reported (TrakTargetChecks), poses (TrakPlanePose), virtual
// buttons (TrakVirtualButtons), frame markers (TrakFrameMarkers) and the
// camera source (TrakCameraSource). This file holds the tracker itself: its
// targets, one tracking step over a frame and the state a frame tracked
// ahead is undone to.
//
// Detection: the target's features come in views: the data set's (its
// finer octaves), then the picture made small and seen steeply (so that
// ORB, which handles neither a far smaller scale nor foreshortening, still
// matches). A target in view is tracked from where it was, moving on as it
// moved since the frame before.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Vision/Module/TrakCameraSource.h"
#include "Kits/Trak/Vision/Module/TrakFeatures.h"
#include "Kits/Trak/Vision/Module/TrakFrameMarkers.h"
#include "Kits/Trak/Vision/Module/TrakMedia.h"
#include "Kits/Trak/Vision/Module/TrakPlanarTarget.h"
#include "Kits/Trak/Vision/Module/TrakPlanePose.h"
#include "Kits/Trak/Vision/Module/TrakTargetAlignment.h"
#include "Kits/Trak/Vision/Module/TrakTargetChecks.h"
#include "Kits/Trak/Vision/Module/TrakTargetDetection.h"
#include "Kits/Trak/Vision/Module/TrakTextReader.h"
#include "Kits/Trak/Vision/Module/TrakVirtualButtons.h"
#include "Kits/Trak/Vision/TrakVision.h"

using namespace TrakVisionInternal;

namespace
{
// A picture of any frame layout in grey, copied.
void GrayPicture(const uint8_t* pixels, int width, int height, int stride, int layout, cv::Mat& out)
{
    // cv::Mat takes only a non-const pointer; the pixels are just read here.
    uint8_t* p = const_cast<uint8_t*>(pixels);
    if (layout == kTrakPixelsGray)
        cv::Mat(height, width, CV_8U, p, size_t(stride)).copyTo(out);
    else if (layout == kTrakPixelsRGB)
        cv::cvtColor(cv::Mat(height, width, CV_8UC3, p, size_t(stride)), out, cv::COLOR_RGB2GRAY);
    else
        cv::cvtColor(cv::Mat(height, width, CV_8UC4, p, size_t(stride)), out, cv::COLOR_BGRA2GRAY);
}

// Owns the targets and drives the helper classes. ProcessFrame is the one step that moves tracking
// on; KeepState and RestoreState bracket such steps so that their effect can be undone.
class Vision final : public TrakVision
{
public:
    // The target is built aside and enters the map only when complete, so a failed build leaves a
    // target already held under this id as it was. A successful one replaces and destroys it.
    bool AddTarget(int32_t id, const uint8_t* png, size_t pngBytes, int pictureWidth, int pictureHeight,
                   const TrakKeypoint* keypoints, const uint8_t* descriptors, int count, float width,
                   float height) override
    {
        auto t = std::make_unique<Target>();
        t->id = id;
        t->width = width;
        t->height = height;
        if (!BuildTarget(*t, png, pngBytes, pictureWidth, pictureHeight, keypoints, descriptors, count, m_Error))
            return false;
        m_Targets[id] = std::move(t);
        return true;
    }

    // Tracking goes on undisturbed, since the homography is in picture pixels; the new size counts
    // from the next use, such as the mapping of button rectangles. An unknown id is ignored.
    void SetTargetSize(int32_t id, float width, float height) override
    {
        auto it = m_Targets.find(id);
        if (it != m_Targets.end())
            it->second->width = width, it->second->height = height;
    }

    void RemoveTarget(int32_t id) override { m_Targets.erase(id); }

    void SetTargetButtons(int32_t targetId, const TrakVisionButton* buttons, int count) override
    {
        auto it = m_Targets.find(targetId);
        if (it != m_Targets.end())
            SetButtons(*it->second, buttons, count);
    }

    void AddMarker(int32_t id, int number, float size) override { m_Markers.Add(id, number, size); }

    void RemoveMarker(int32_t id) override { m_Markers.Remove(id); }

    // A count of zero or less becomes 1. The limit only holds back new detections: targets already
    // tracked stay so when it is lowered below their number.
    void SetMaxTargets(int count) override { m_MaxTargets = std::max(1, count); }

    void SetTracking(bool images, bool markers) override
    {
        // What is switched off starts afresh when it is switched on again.
        if (!images)
            ForgetTargets();
        if (!markers)
            m_Markers.Forget();
        // Targets that were in view leave without a lost result, because ProcessFrame skips the
        // targets altogether while images are off.
        m_TrackImages = images;
        m_TrackMarkers = markers;
    }

    // Gives the states gathered by the last ProcessFrame and returns the number copied, which
    // capacity may cut short.
    int ButtonStates(TrakVisionButtonState* out, int capacity) const override
    {
        const int n = std::min(capacity, int(m_ButtonStates.size()));
        std::copy(m_ButtonStates.begin(), m_ButtonStates.begin() + n, out);
        return n;
    }

    // Drops what is being tracked but keeps the targets, buttons, markers, switches and limit. The
    // button states of the last frame stay readable until the next one.
    void Reset() override
    {
        ForgetTargets();
        m_Markers.Forget();
    }

    // Holds a single snapshot: each call replaces the one before. It copies the tracking state
    // that a frame changes, not the pictures or features, and so stays cheap enough to take ahead
    // of a frame.
    void KeepState() override
    {
        m_Kept.targets.clear();
        for (const auto& [id, t] : m_Targets)
        {
            KeptTarget k;
            k.target = t.get();
            k.tracking = t->tracking, k.moving = t->moving;
            k.homography = t->homography, k.previous = t->previous;
            for (const Button& b : t->buttons)
                k.coveredFrames.push_back(b.coveredFrames);
            m_Kept.targets.push_back(std::move(k));
        }
        m_Markers.KeepSeen(m_Kept.markersSeen);
        m_Kept.buttonStates = m_ButtonStates;
        m_Kept.trackImages = m_TrackImages, m_Kept.trackMarkers = m_TrackMarkers;
        m_Kept.maxTargets = m_MaxTargets;
    }

    // Pairs the snapshot with the present targets by position, which works because the map
    // iterates in id order both times. The snapshot is not used up, so it can be restored again.
    void RestoreState() override
    {
        // Targets, buttons or markers changed since: nothing to go back to.
        bool same = m_Kept.targets.size() == m_Targets.size() && m_Kept.markersSeen.size() == m_Markers.Count();
        size_t i = 0;
        // The size comparison above has to come first: with same false the loop does not start,
        // and the index cannot run past the kept targets. Buttons are compared by number only.
        for (auto it = m_Targets.begin(); same && it != m_Targets.end(); ++it, ++i)
            same = m_Kept.targets[i].target == it->second.get() &&
                   m_Kept.targets[i].coveredFrames.size() == it->second->buttons.size();
        if (!same)
            return;
        i = 0;
        for (auto& [id, t] : m_Targets)
        {
            const KeptTarget& k = m_Kept.targets[i++];
            t->tracking = k.tracking, t->moving = k.moving;
            t->homography = k.homography, t->previous = k.previous;
            for (size_t b = 0; b < t->buttons.size(); ++b)
                t->buttons[b].coveredFrames = k.coveredFrames[b];
        }
        m_Markers.RestoreSeen(m_Kept.markersSeen);
        m_ButtonStates = m_Kept.buttonStates;
        m_TrackImages = m_Kept.trackImages, m_TrackMarkers = m_Kept.trackMarkers;
        m_MaxTargets = m_Kept.maxTargets;
    }

    // The old homographies may stay, because they are read only while tracking is set, and a new
    // detection overwrites the homography and clears moving.
    void ForgetTargets()
    {
        for (auto& [id, t] : m_Targets)
        {
            t->tracking = false;
            ReleaseButtons(*t);
        }
    }

    // Each target is either followed from its last place or, if there is room under the limit,
    // searched for. Both ways end in the same alignment and checks before a result is written.
    // Targets come first in the output, then markers; the return value is the number of results
    // written.
    int ProcessFrame(const uint8_t* pixels, int width, int height, int stride, int layout,
                     const TrakIntrinsics& intrinsics, TrakVisionResult* out, int capacity) override
    {
        // A grey frame is read in place: the frame holds the caller's pixels only during this call.
        if (layout == kTrakPixelsGray)
            m_Frame.gray = cv::Mat(height, width, CV_8U, const_cast<uint8_t*>(pixels), size_t(stride));
        else
        {
            if (layout == kTrakPixelsRGB)
                cv::cvtColor(cv::Mat(height, width, CV_8UC3, const_cast<uint8_t*>(pixels), size_t(stride)), m_Converted,
                             cv::COLOR_RGB2GRAY);
            else
                cv::cvtColor(cv::Mat(height, width, CV_8UC4, const_cast<uint8_t*>(pixels), size_t(stride)), m_Converted,
                             cv::COLOR_BGRA2GRAY);
            // Shares the pixels of m_Converted without copying; keeping that buffer as a member
            // lets frames of equal size reuse its memory.
            m_Frame.gray = m_Converted;
        }
        // Needed before any detection, or the features of the previous frame would be matched
        // against this one.
        m_Detector.NewFrame();
        m_Frame.levels[0] = m_Frame.gray;
        // Back to the full-size level alone, so that no smaller level of an earlier frame counts
        // as belonging to this one.
        m_Frame.levelCount = 1;
        m_Frame.camera = cv::Matx33d(intrinsics.fx, 0, intrinsics.cx, 0, intrinsics.fy, intrinsics.cy, 0, 0, 1);

        int written = 0;
        // Cleared even when images are not tracked, so that stale presses are not reported.
        m_ButtonStates.clear();
        // Counted before the loop so that tracked targets hold their places whatever their order.
        // With a limit of 1, target 3 unseen and target 7 tracked, 3 is visited first but finds
        // the count at 1 and is not searched for.
        int inView = 0;
        for (const auto& [id, target] : m_Targets)
            inView += m_TrackImages && target->tracking ? 1 : 0;
        for (auto& [id, target] : m_Targets)
        {
            Target& t = *target;
            if (!m_TrackImages)
                continue;
            // Zero stands for a target that is not in view and was not lost in this frame; it
            // yields no result.
            int status = 0;
            TrakVisionResult r;
            r.id = t.id;
            std::vector<cv::Point2f>& model = m_Model;
            std::vector<cv::Point2f>& image = m_Image;
            if (t.tracking)
            {
                // The picture keeps moving as it moved since the frame before.
                cv::Matx33d guess = t.homography;
                // False in the first frame after a detection, when previous still belongs to an
                // earlier sighting or to none.
                if (t.moving)
                {
                    // The current homography times the inverse of the previous one is the motion
                    // between the two frames; it is applied once more to the current place. For a
                    // plain shift of 10 pixels and then 14, the prediction is 14 - 10 + 14 = 18.
                    const cv::Matx33d predicted = t.homography * t.previous.inv() * t.homography;
                    // A prediction that fails the check is dropped, and the search starts from the
                    // last known place instead.
                    if (Plausible(t, predicted, m_Frame.gray.size()))
                        guess = predicted;
                }
                cv::Matx33d refined;
                // The order matters: Follow fills the refined homography and the point pairs that
                // the jump test and the checks then use. The jump is measured from the guess, not
                // from the last place.
                if (m_Aligner.Follow(m_Frame, t, guess, refined, model, image) && !Jumped(t, guess, refined) &&
                    m_Checks.Accept(m_Frame, t, refined, model, image, m_Aligner.InlierShare(), r))
                {
                    // The old homography must be saved before it is overwritten, as the next
                    // prediction needs both.
                    t.previous = t.homography;
                    t.homography = refined;
                    t.moving = true;
                    status = kTrakStatusTracked;
                }
                else
                {
                    // Lost is reported for this frame only, and detection is not tried until the
                    // next one. The place given up here is free at once for targets later in the
                    // loop.
                    t.tracking = false;
                    --inView;
                    status = kTrakStatusLost;
                }
            }
            else if (inView < m_MaxTargets)
            {
                cv::Matx33d found, refined;
                // The detector's homography is only a starting point; the aligner refines it, and
                // a result far from it is refused just as in tracking.
                if (m_Detector.Detect(m_Frame, t, found) &&
                    m_Aligner.Follow(m_Frame, t, found, refined, model, image) && !Jumped(t, found, refined) &&
                    m_Checks.Accept(m_Frame, t, refined, model, image, m_Aligner.InlierShare(), r))
                {
                    t.homography = refined;
                    t.tracking = true;
                    // One sighting says nothing about motion, so the next frame starts from this
                    // homography without a prediction.
                    t.moving = false;
                    ++inView;
                    status = kTrakStatusDetected;
                }
            }
            // A target out of view forgets its covered frames, so a button needs two fresh covered
            // frames after the target returns.
            if (status == kTrakStatusLost || status == 0)
                ReleaseButtons(t);
            else
                m_Buttons.Press(m_Frame, t, m_ButtonStates);
            // A full output drops only the result: the tracking state and the buttons of this
            // target have already moved on, and the loop continues for the rest.
            if (status == 0 || written >= capacity)
                continue;
            // The checks were handed r to fill, so a lost target starts again from an empty result
            // carrying only its id and status.
            if (status == kTrakStatusLost)
                r = TrakVisionResult(), r.id = t.id;
            r.status = status;
            out[written++] = r;
        }
        // Markers get whatever room the targets left in the output.
        if (m_TrackMarkers && !m_Markers.Empty())
            written += m_Markers.Find(m_Frame, out + written, capacity - written);
        // For a grey frame both headers point at the caller's pixels, which may be gone after the
        // return. Releasing them frees nothing of the caller's.
        m_Frame.gray.release();
        m_Frame.levels[0].release();
        return written;
    }

    bool OpenSource(const char* path) override { return m_Source.Open(path, m_Error); }

    void CloseSource() override { m_Source.Close(); }

    bool ReadFrame(uint8_t* bgra, int width, int height, uint8_t* gray) override
    {
        return m_Source.Read(bgra, width, height, gray);
    }

    // The word reader comes from the media module and is made once. If its start fails it is kept,
    // so a later call tries the start again without loading anew.
    bool StartText() override
    {
        std::string error;
        if (m_Text == nullptr)
        {
            TrakMedia* media = TrakLoadMedia(error);
            if (media == nullptr)
                return m_Error = error, false;
            m_Text = media->CreateWordReader();
        }
        if (m_Text->Start(error))
            return true;
        m_Error = error;
        return false;
    }
    int ReadWords(const uint8_t* gray, int width, int height, int stride, TrakVisionWord* out, int capacity) override
    {
        // Before StartText has made a reader there are no words, rather than an error.
        return m_Text != nullptr ? m_Text->Read(gray, width, height, stride, out, capacity) : 0;
    }
    bool FollowQuad(const uint8_t* from, const uint8_t* to, int width, int height, float corners[8]) const override
    {
        return TrakFollowQuad(from, to, width, height, corners);
    }
    void RectanglePose(const float corners[8], float width, float height, const TrakIntrinsics& k, float position[3],
                       float rotation[4]) const override
    {
        // The rectangle's centre at the origin, x right, y down, z into it, as a target's.
        const std::vector<cv::Point3f> object = {{-0.5f * width, -0.5f * height, 0.f},
                                                 {0.5f * width, -0.5f * height, 0.f},
                                                 {0.5f * width, 0.5f * height, 0.f},
                                                 {-0.5f * width, 0.5f * height, 0.f}};
        // The corners must come in the order of the object points: top left, top right, bottom
        // right, bottom left. For a rectangle of 2 by 1, the first pair belongs to (-1, -0.5).
        std::vector<cv::Point2f> image;
        for (int i = 0; i < 4; ++i)
            image.emplace_back(corners[2 * i], corners[2 * i + 1]);
        const cv::Matx33d camera(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
        TrakSolvePose(camera, object, image, position, rotation);
    }
    void LetterMask(const uint8_t* gray, int width, int height, uint8_t* out, int outWidth,
                    int outHeight) const override
    {
        TrakLetterMask(gray, width, height, out, outWidth, outHeight);
    }

    // Without a descriptor buffer only the detection runs. With one, it must have room for
    // capacity times kTrakDescriptorBytes bytes, and descriptor i belongs to keypoint i. Returns
    // the number copied, not the number found.
    int PictureFeatures(const uint8_t* pixels, int width, int height, int stride, int layout, TrakKeypoint* keypoints,
                        uint8_t* descriptors, int capacity) const override
    {
        cv::Mat gray;
        GrayPicture(pixels, width, height, stride, layout, gray);
        std::vector<TrakKeypoint> found;
        std::vector<uint8_t> described;
        if (descriptors != nullptr)
            ComputeTrakFeatures(gray, found, described);
        else
        {
            std::vector<cv::KeyPoint> detected;
            MakeTrakOrb(kTrakPictureFeatures)->detect(gray, detected);
            for (const cv::KeyPoint& k : detected)
                found.push_back({k.pt.x, k.pt.y, k.size, k.angle, k.response, k.octave});
        }
        const int n = std::min(capacity, int(found.size()));
        std::copy(found.begin(), found.begin() + n, keypoints);
        if (descriptors != nullptr)
            std::copy(described.begin(), described.begin() + size_t(n) * kTrakDescriptorBytes, descriptors);
        return n;
    }

    // Returns the size of the PNG even when it does not fit, so the caller can come back with a
    // larger buffer: 5000 bytes against a capacity of 4096 returns 5000 and leaves out untouched.
    // Zero means failure, and LastError is not updated.
    size_t EncodePicture(const uint8_t* pixels, int width, int height, int stride, int layout, uint8_t* out,
                         size_t capacity) const override
    {
        cv::Mat gray;
        GrayPicture(pixels, width, height, stride, layout, gray);
        std::string error;
        TrakMedia* media = TrakLoadMedia(error);
        std::vector<uint8_t> png;
        if (media == nullptr || !media->EncodeGrayPng(gray, png))
            return 0;
        if (png.size() <= capacity)
            std::copy(png.begin(), png.end(), out);
        return png.size();
    }

    // The pointer is into m_Error and holds only until that string next changes.
    const char* LastError() const override { return m_Error.c_str(); }
    // The object frees itself, so it must come from TrakVisionCreate and the pointer is dead
    // afterwards.
    void Destroy() override { delete this; }

private:
    // The order by id decides who is searched for first when places are short, and lets the
    // snapshot pair up by position.
    std::map<int32_t, std::unique_ptr<Target>> m_Targets;
    // What KeepState remembered, in the order of m_Targets and m_Markers.
    struct KeptTarget
    {
        // Only compared with the present target's address, not read through.
        const Target* target = nullptr;
        bool tracking = false, moving = false;
        cv::Matx33d homography, previous;
        std::vector<int> coveredFrames; // of its buttons
    };
    struct Kept
    {
        std::vector<KeptTarget> targets;
        std::vector<bool> markersSeen;
        std::vector<TrakVisionButtonState> buttonStates;
        bool trackImages = true, trackMarkers = true;
        int maxTargets = 1 << 30;
    } m_Kept;
    FrameMarkerTracker m_Markers;
    std::vector<TrakVisionButtonState> m_ButtonStates;
    bool m_TrackImages = true, m_TrackMarkers = true;
    // Large enough to act as no limit until SetMaxTargets is called.
    int m_MaxTargets = 1 << 30;
    Frame m_Frame;
    cv::Mat m_Converted;
    TargetDetector m_Detector;
    TargetAligner m_Aligner;
    TargetChecks m_Checks;
    ButtonPresses m_Buttons;
    // The fit's inliers, in picture and frame pixels; kept to spare allocations.
    std::vector<cv::Point2f> m_Model, m_Image;
    CameraSource m_Source;
    std::unique_ptr<TrakWordReader> m_Text;
    std::string m_Error;
};
} // namespace

// The version is compared before anything else, because a caller built against another interface
// could call through a different table of virtual methods. The caller owns the result and ends it
// with Destroy.
extern "C" __attribute__((visibility("default"))) TrakVision* TrakVisionCreate(int interfaceVersion)
{
    if (interfaceVersion != TRAK_VISION_INTERFACE_VERSION)
        return nullptr;
    // Tracking runs on the kit's one thread; results must not depend on scheduling.
    cv::setNumThreads(1);
    // A source that does not open is reported once, in the kit's own words.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    return new Vision();
}
