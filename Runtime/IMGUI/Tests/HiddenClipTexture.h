#pragma once
// Puts a clip texture that hides every pixel in the GUI's place for the
// scope: what still shows was drawn without reading it.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

class HiddenClipTexture
{
  public:
    HiddenClipTexture()
    {
        IMGUI::InitializeClipTexture();
        m_Hidden = BuiltinTextures::CreateFromFunction(
            4, 4, kTexFormatAlpha8, [](Texture2D*, uint8_t* p, int, int, int, int) { *p = 0; }, 0);
        ShaderScript::GlobalPropertySheet().PutTexture(Name(), m_Hidden);
    }
    ~HiddenClipTexture()
    {
        ShaderScript::GlobalPropertySheet().PutTexture(Name(), IMGUI::GetClipTexture());
        DestroyObjectNow(m_Hidden);
    }
    HiddenClipTexture(const HiddenClipTexture&) = delete;
    HiddenClipTexture& operator=(const HiddenClipTexture&) = delete;

  private:
    static int Name() { return FastPropertyName::InternName("_GUIClipTexture"); }
    Texture2D* m_Hidden = nullptr;
};
