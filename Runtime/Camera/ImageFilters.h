#pragma once
// A camera's image effects: behaviours whose "OnRenderImage" (or a native
// call) reads a source texture and writes a destination. The opaque list runs
// after the opaque objects and the skybox, the final list at the end of the
// camera's render; the two textures of a render are taken from the temporary
// pool when the render starts and returned at its end. The blits draw a
// material over a whole target with an orthographic quad.
#include <vector>

class Behaviour;
class RenderTexture;
class Texture;
namespace Rarod
{
class Material;
}

typedef void (*ImageFilterCall)(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination);

struct ImageFilter
{
    Behaviour* behaviour;
    ImageFilterCall call;
    bool transformsToLDR;
    bool afterOpaque;
};

class ImageFilters
{
public:
    // Ordered by the behaviours' positions among their game object's components.
    void Add(const ImageFilter& filter);
    // Every entry of both lists with the same behaviour and call.
    void Remove(const ImageFilter& filter);
    void Prepare(bool needsTarget, bool hdr, int samples);
    void DoRender(RenderTexture* destination, bool needsTarget, bool opaqueStage, bool throughBackBuffer, bool hdr);

    RenderTexture* GetFirstTexture() const { return m_FirstTexture; }
    RenderTexture* GetSecondTexture() const { return m_SecondTexture; }
    RenderTexture* GetLastTarget() const { return m_LastTarget; }
    RenderTexture* SourceTexture(bool needsTarget, int stageFlag) const;
    const std::vector<ImageFilter>& GetOpaqueFilters() const { return m_Opaque; }
    const std::vector<ImageFilter>& GetFinalFilters() const { return m_Final; }
    bool IsEmpty() const { return m_Opaque.empty() && m_Final.empty(); }
    // Returns the textures still held to the pool (a render that stopped half-way).
    void ReleaseTextures();

private:
    std::vector<ImageFilter> m_Opaque;
    std::vector<ImageFilter> m_Final;
    RenderTexture* m_FirstTexture = nullptr;
    RenderTexture* m_SecondTexture = nullptr;
    RenderTexture* m_LastTarget = nullptr;
};

// A texture of the current camera's pixel size from the temporary pool, or null.
RenderTexture* AcquireImageFilterTexture(bool withDepth, bool hdr, bool linear, int samples);

// Draws the material over the destination (null: the back buffer); pass -1
// draws every pass.
void BlitMaterial(Texture* source, RenderTexture* destination, Rarod::Material* material, int pass,
                  bool setTarget);
// Copies the source with "Hidden/BlitCopy".
void BlitWithCopyShader(Texture* source, RenderTexture* destination);
