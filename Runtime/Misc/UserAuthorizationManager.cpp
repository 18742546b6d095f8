/*
 * Tracks the permission modes the user has granted and carries one request at a time from script
 * to answer. RequestAuthorization stores the wanted modes and an operation, ShowDialog keeps a
 * dialog alive while modes are requested, and ReplyToRequest merges the modes on approval and
 * wakes the waiting coroutine. An operation's IsFinished reads the shared manager, so zeroing the
 * requested modes is what finishes it.
 */
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
UserAuthorizationManager g_UserAuthorization;
} // namespace

bool UserAuthorizationManagerOperation::IsFinished() const
{
    return UserAuthorizationManagerInstance().GetRequestedModes() == 0;
}

UserAuthorizationManager& UserAuthorizationManagerInstance()
{
    return g_UserAuthorization;
}

void UserAuthorizationManager::Initialize()
{
    m_AuthorizedModes = 3;
    m_RequestedModes = 0;
    if (m_PendingOperation != nullptr)
    {
        UserAuthorizationManagerOperation* operation = m_PendingOperation;
        // Cleared before the callback runs, so a coroutine that asks again at once finds nothing
        // pending and its new request is kept.
        m_PendingOperation = nullptr;
        operation->InvokeCoroutineCallback();
        operation->DropReference();
    }
    m_DialogInstanceID = 0;
}

AsyncOperation* UserAuthorizationManager::RequestAuthorization(int modes)
{
    if (m_PendingOperation != nullptr)
    {
        ErrorString("A RequestUserAuthorization is already pending.");
        return RAROD_NEW(UserAuthorizationManagerErrorOperation, kMemManager);
    }
    // With modes 3 granted, a request for 1 or 3 ends here and one for 4 goes on. Modes 0 also end
    // here, so a stored request is nonzero.
    if (HasAuthorization(modes))
        return RAROD_NEW(UserAuthorizationManagerErrorOperation, kMemManager);

    m_RequestedModes = modes;
    m_PendingOperation = RAROD_NEW(UserAuthorizationManagerOperation, kMemManager);
    m_PendingOperation->AddReference(); // one for the caller, one kept here
    return m_PendingOperation;
}

void UserAuthorizationManager::ReplyToRequest(int result)
{
    // Granted modes add up: 3 held and 4 requested give 7.
    if (result == 1)
        m_AuthorizedModes |= m_RequestedModes;
    m_RequestedModes = 0;
    if (m_PendingOperation != nullptr)
    {
        UserAuthorizationManagerOperation* operation = m_PendingOperation;
        operation->InvokeCoroutineCallback();
        operation->DropReference();
        m_PendingOperation = nullptr;
    }
}

Rarod::Component* UserAuthorizationManager::ShowDialog()
{
    GameObject* dialog = nullptr;
    if (m_DialogInstanceID != 0)
        dialog = dynamic_cast<GameObject*>(FindObjectByInstanceID(m_DialogInstanceID));

    if (m_RequestedModes == 0)
    {
        if (dialog != nullptr)
            DestroyObjectChecked(dialog);
        m_DialogInstanceID = 0;
        return nullptr;
    }

    if (dialog == nullptr)
    {
        dialog = CreateGameObjectWithComponents("", "Transform", "UserAuthorizationDialog", nullptr);
        m_DialogInstanceID = dialog != nullptr ? dialog->GetInstanceID() : 0;
        if (dialog == nullptr)
            return nullptr;
        dialog->SetHideFlags(kHideInHierarchy);
    }
    return dialog->FindComponentOfExactClass(CLASS_MonoBehaviour);
}
