#pragma once
// A static font whose metrics the layout tests compute against: glyphs 10
// high starting at the pen, line spacing 12 at size 10, advance 6 for most
// characters and a few of other widths; and a time manager whose frames a
// test advances.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMeshLayout.h"
#include "Runtime/Player/TimeManager.h"

inline float TestGlyphAdvance(int c)
{
    switch (c)
    {
    case ' ': return 4.0f;
    case 'W': return 30.0f;
    case 'K': return 10.0f;
    case 'P': return 16.0f;
    case 'h': return 2.5f;
    default: return 6.0f;
    }
}

// Characters 32..126; each uv is (c / 128, 0.5, advance / 128, 0.25).
inline Font* MakeTestStaticFont()
{
    EnsureEngineClassesRegistered();
    Font* font = dynamic_cast<Font*>(CreateObjectOfClass(CLASS_Font, 0, kMemBaseObject, kCreateObjectDefault));
    font->SetDefaults();
    font->SetLineSpacing(12.0f);
    font->SetFontSize(10);
    font->SetAscent(8.0f);
    Font::CharacterInfos infos;
    for (int c = 32; c < 127; ++c)
    {
        CharacterInfo info;
        info.index = uint32_t(c);
        const float w = TestGlyphAdvance(c);
        info.vert = c == 'h' ? Rectf(-2.5f, 0.0f, w, -10.0f) : Rectf(0.0f, 0.0f, w, -10.0f);
        info.uv = Rectf(float(c) / 128.0f, 0.5f, w / 128.0f, 0.25f);
        info.width = w;
        infos.push_back(info);
    }
    font->SetCharacterInfos(infos);
    font->GetKerningValues().push_back(Font::KerningPair({'A', 'V'}, -2.0f));
    return font;
}

inline UTF16String U16(const char* text)
{
    return UTF16String(text);
}

// The time manager in its slot for the test's life.
class TestTimeManager
{
  public:
    TestTimeManager()
    {
        m_Saved = GetManagerSlotOrNull(kTimeManager);
        m_Time = static_cast<TimeManager*>(
            CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kTimeManager, m_Time);
    }
    ~TestTimeManager()
    {
        SetManagerSlot(kTimeManager, m_Saved);
        DestroyObjectNow(m_Time);
    }
    void Advance(int frames)
    {
        for (int i = 0; i < frames; ++i)
            m_Time->AdvanceFrameTime();
    }
    int Frame() const { return m_Time->GetFrameCount(); }

  private:
    TimeManager* m_Time = nullptr;
    Object* m_Saved = nullptr;
};
