/*
 * Puts an unnamed POSIX semaphore, not shared between processes, behind Signal and WaitForSignal,
 * and logs failed calls with errno instead of returning them. The constructor's outcome is kept,
 * so the destructor destroys only a semaphore that was initialised.
 */
#include "Runtime/Threads/Semaphore.h"
#include <cerrno>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
void ReportSemaphoreFailure(const char* verb)
{
    ErrorStringMsg("Failed to %s a semaphore (errno:%d)\n", verb, errno);
}
} // namespace

Semaphore::Semaphore()
{
    m_Valid = sem_init(&m_Semaphore, 0, 0) == 0;
    if (!m_Valid)
        ReportSemaphoreFailure("open");
}

Semaphore::~Semaphore()
{
    if (m_Valid && sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreFailure("close");
}

void Semaphore::Signal()
{
    if (sem_post(&m_Semaphore) != 0)
        ReportSemaphoreFailure("post to");
}

void Semaphore::WaitForSignal()
{
    // A signal delivered to the thread interrupts the wait; that is not a wake-up.
    int rc;
    do
        rc = sem_wait(&m_Semaphore);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        ReportSemaphoreFailure("wait on");
}
