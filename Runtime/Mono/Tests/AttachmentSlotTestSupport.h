#pragma once
// Four threads take the engine's four attachment slots and hold them while
// `during` runs on the calling thread; then they detach and are joined.
#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <mono/metadata/appdomain.h>
#include "Runtime/Scripting/ScriptingInvocation.h"

template <class During> void WhileEveryAttachmentSlotIsHeld(During during)
{
    std::mutex m;
    std::condition_variable cv;
    int attached = 0;
    bool release = false;
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i)
        holders.emplace_back([&] {
            const bool got = AttachCurrentThreadToScripting(mono_get_root_domain()) != nullptr;
            EXPECT_TRUE(got);
            std::unique_lock<std::mutex> lock(m);
            ++attached;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            lock.unlock();
            if (got)
            {
                EXPECT_TRUE(DetachCurrentThreadFromScripting());
            }
        });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return attached == 4; });
    }
    during();
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    for (std::thread& t : holders)
        t.join();
}
