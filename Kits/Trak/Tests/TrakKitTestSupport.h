#pragma once
// The kit's tests start from a reset kit on the build's data folder and end
// with the kit reset and the camera sources given back; the error lines (and
// the warnings, where a test keeps them) are kept.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Classes/WebCam/WebCamDevices.h"
#include "Kits/Trak/Kit/TrakKit.h"
#include "Platform/Folders.h"
#include "Runtime/Utilities/LogAssert.h"

inline std::vector<std::string> g_TrakKitErrors;
inline bool g_TrakKitKeepsWarnings = false;

inline void KeepTrakKitError(const std::string& message, const std::string&, int type)
{
    if (type == kLogTypeError || (g_TrakKitKeepsWarnings && type == kLogTypeWarning))
        g_TrakKitErrors.push_back(message);
}

class TrakKitTest : public testing::Test
{
protected:
    explicit TrakKitTest(bool keepWarnings = false) : keepWarnings(keepWarnings) {}
    void SetUp() override
    {
        ResetTrakKit();
        const std::string data = RAROD_TEST_DATA_DIR;
        SetBundlePath(data.substr(0, data.rfind('/')));
        g_TrakKitErrors.clear();
        g_TrakKitKeepsWarnings = keepWarnings;
        SetLogMessageCallback(&KeepTrakKitError, true);
    }
    void TearDown() override
    {
        SetLogMessageCallback(nullptr, true);
        ResetTrakKit();
        ResetPlatformFolders();
        SetWebCamSources({});
        SetWebCamDeviceScan(true);
    }

private:
    bool keepWarnings;
};

// With the image tracker initialised and an empty data set made.
class TrakKitDataSetTest : public TrakKitTest
{
protected:
    void SetUp() override
    {
        TrakKitTest::SetUp();
        ASSERT_EQ(trackerManagerInitTracker(0), 1);
        dataSet = imageTrackerCreateDataSet();
        ASSERT_NE(dataSet, nullptr);
    }
    void* dataSet = nullptr;
};
