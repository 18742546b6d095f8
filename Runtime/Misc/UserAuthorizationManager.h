#pragma once
// The application's granted permissions and the one pending permission
// request with its dialog. The modes are an opaque bit set; bits 1 and 2 are
// granted from the start. Main thread only.
#include "Runtime/Misc/AsyncOperation.h"

namespace Rarod
{
class Component;
}

// The request a script waits on: finished once the manager has no requested
// modes left (the reply came).
class UserAuthorizationManagerOperation : public AsyncOperation
{
  public:
    bool IsFinished() const override;
    float Progress() const override { return 0.0f; }
};

// What a refused or needless request gets: finished from the start.
class UserAuthorizationManagerErrorOperation : public AsyncOperation
{
  public:
    bool IsFinished() const override { return true; }
    float Progress() const override { return 0.0f; }
};

class UserAuthorizationManager
{
  public:
    // Back to the start-up state: modes 3 granted, nothing requested; a
    // pending operation is finished and released, the dialog is forgotten.
    void Initialize();

    // The caller owns one reference of the returned operation.
    AsyncOperation* RequestAuthorization(int modes);
    // 1 grants the requested modes; anything else refuses them.
    void ReplyToRequest(int result);
    // Called for every GUI event: makes the dialog while a request is
    // pending and returns its script component; destroys it once answered.
    Rarod::Component* ShowDialog();

    bool HasAuthorization(int modes) const { return (m_AuthorizedModes & modes) == modes; }
    int GetAuthorizedModes() const { return m_AuthorizedModes; }
    int GetRequestedModes() const { return m_RequestedModes; }
    AsyncOperation* GetPendingOperation() const { return m_PendingOperation; }
    int GetDialogInstanceID() const { return m_DialogInstanceID; }

  private:
    int m_AuthorizedModes = 3;
    int m_RequestedModes = 0;
    UserAuthorizationManagerOperation* m_PendingOperation = nullptr;
    int m_DialogInstanceID = 0;
};

UserAuthorizationManager& UserAuthorizationManagerInstance();
