#pragma once
// What the engine printed while a capture ran (its console goes to either
// stream), for tests that check reports.
#include <gtest/gtest.h>
#include <string>

class ReportCapture
{
  public:
    ReportCapture()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~ReportCapture() { Stop(); }
    const std::string& Stop()
    {
        if (!m_Stopped)
        {
            m_Text = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
            m_Stopped = true;
        }
        return m_Text;
    }
    int Count(const std::string& what)
    {
        Stop();
        int n = 0;
        for (size_t p = m_Text.find(what); p != std::string::npos; p = m_Text.find(what, p + 1))
            ++n;
        return n;
    }

  private:
    std::string m_Text;
    bool m_Stopped = false;
};
