#pragma once
// The operation behind a script's request to make an asset bundle from
// memory: the bundle it made (an instance ID, 0 for none yet) and whether
// the bundle's compatibility checks are skipped. Nothing makes bundles from
// memory yet, so a request is finished when it is made.
#include "Runtime/Misc/AsyncOperation.h"

class AssetBundleCreateRequest : public AsyncOperation
{
public:
    explicit AssetBundleCreateRequest(int assetBundleInstanceID = 0) : m_AssetBundleInstanceID(assetBundleInstanceID) {}

    bool IsFinished() const override { return true; }
    float Progress() const override { return 1.0f; }

    int GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID; }
    void SetAssetBundleInstanceID(int instanceID) { m_AssetBundleInstanceID = instanceID; }
    bool GetSkipCompatibilityChecks() const { return m_SkipCompatibilityChecks; }
    void SetSkipCompatibilityChecks(bool skip) { m_SkipCompatibilityChecks = skip; }

private:
    int m_AssetBundleInstanceID;
    bool m_SkipCompatibilityChecks = false;
};
