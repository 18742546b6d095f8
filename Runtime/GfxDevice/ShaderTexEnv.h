#pragma once
// Texture environments: the value of one texture property (what is bound or
// stands in for it, its dimension, placement, texture matrix, texgen mode, UV
// scale and mip bias), and the binding record the device receives for it.
// They live with the device because its built-in block holds fourteen of them
// and every draw binds through them; the textures above register with them
// through PropertySheetTexture.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class ShaderTexEnv;
namespace ShaderScript
{
class PropertySheet;
}

// Texture dimensions as properties and environments use them.
enum
{
    kTexEnvDimNone = 0,
    kTexEnvDimAny = 5,
    kDefaultTexEnvCount = 6 // one default environment per dimension 0..5
};
// "NONE", "1D", "2D", "3D", "cubemap", "any"; "unknown" outside 0..5.
const char* TextureDimensionName(int dimension);

// The side of a texture that texture environments see: its device texture,
// size and sampling values, and the environments that hold it. Texture
// (Runtime/Graphics) derives from it.
class PropertySheetTexture
{
public:
    virtual GfxTextureId GetTextureID() const = 0;
    virtual int GetTextureDimension() const = 0;
    virtual int GetGLWidth() const = 0;
    virtual int GetGLHeight() const = 0;
    virtual float GetTexelSizeX() const = 0;
    virtual float GetTexelSizeY() const = 0;
    virtual float GetUVScaleX() const = 0;
    virtual float GetUVScaleY() const = 0;
    virtual float GetMipBias() const = 0;

    // The environment records (this texture, its index) and joins the list.
    void AddPropertySheetUser(ShaderTexEnv& env);
    // The last user moves into the slot; the removed one records (null, 0).
    void RemovePropertySheetUser(ShaderTexEnv& env, int index);
    // Every user forgets this texture; the list is emptied.
    void DetachPropertySheetUsers();
    void PropagateMipBias();
    void PropagateUVScale();
    int GetPropertySheetUserCount() const { return int(m_PropertySheetUsers.size()); }
    ShaderTexEnv* GetPropertySheetUser(int index) const { return m_PropertySheetUsers[index]; }

protected:
    PropertySheetTexture() {}
    PropertySheetTexture(const PropertySheetTexture&) = delete;
    PropertySheetTexture& operator=(const PropertySheetTexture&) = delete;
    ~PropertySheetTexture() { DetachPropertySheetUsers(); }

private:
    dynamic_array<ShaderTexEnv*> m_PropertySheetUsers;
};

namespace ShaderScript
{
// A texture matrix: the literal one, or a matrix property of the sheet.
struct MatrixOrProperty
{
    Matrix4x4f matrix;
    int id = -1;
    MatrixOrProperty() { matrix.SetIdentity(); }
    // 16 floats; a null sheet reads the global sheet.
    const float* Resolve(const PropertySheet* sheet) const;
};
} // namespace ShaderScript

// One texture unit's binding for a draw.
struct TexEnvBinding
{
    enum
    {
        kDimensionMask = 0xF,
        kTexGenShift = 4,
        kTexGenMask = 0xF0,
        kIdentityBit = 0x100
    };
    GfxTextureId texture = 0;
    int sampler = 0;
    float mipBias = 0.0f;
    int flags = 0; // bits 0-3 dimension, 4-7 texgen mode, 8 the matrix is the identity
    float matrix[16] = {};

    int Dimension() const { return flags & kDimensionMask; }
    int TexGen() const { return (flags & kTexGenMask) >> kTexGenShift; }
    bool IsIdentity() const { return (flags & kIdentityBit) != 0; }
};

class ShaderTexEnv
{
public:
    ShaderTexEnv();
    ~ShaderTexEnv(); // leaves its texture's user list
    ShaderTexEnv(const ShaderTexEnv&) = delete;
    ShaderTexEnv& operator=(const ShaderTexEnv&) = delete;

    // Everything but the owner sheet and the companion, and joins the
    // source's texture.
    void CopyFrom(const ShaderTexEnv& source);
    // From a Properties entry: the stand-in texture's name, a matrix
    // property's name (empty for none), the dimension and texgen mode.
    void FromPropertyDefault(const char* defaultTextureName, const char* matrixPropertyName, int dimension,
                             int texGen);

    // Returns the texture's dimension, or 0 without a texture or when it does
    // not fit the declared dimension (reported; it stays bound).
    int AttachTexture(GfxTextureId id, int dimension, PropertySheetTexture* texture, Vector4f* scaleOffset);
    // Binds a texture object (or nothing); its texel-size vector goes to the
    // out vector and to built-in vector builtinVector when not -1.
    void SetTexture(PropertySheetTexture* texture, Vector4f* texelSizeOut, int builtinVector);
    // A raw device texture without a texture object.
    void SetTextureId(GfxTextureId id, float uvScaleX, float uvScaleY);
    void SetMipBias(float bias);
    void SetUVScale(float x, float y);
    void SetTexGen(int mode) { m_TexGen = mode; }
    void ResetPlacement();
    // Values within 1e-6 of the identity placement snap to it.
    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    void SetScaleOffsetComponent(int index, float value);
    void SetMatrix(const float matrix[16]);
    // The matrix comes from a matrix property from now on.
    void SetMatrixProperty(int id)
    {
        m_Matrix.id = id;
        m_Identity = false;
    }
    // Fills the unit's binding; an empty environment binds the built-in
    // default texture of its declared dimension (and becomes 2D when it had
    // no dimension).
    void FillBinding(int sampler, const ShaderScript::PropertySheet* sheet, TexEnvBinding& out);

    int GetBoundDimension() const { return m_BoundDimension; }
    int GetDeclaredDimension() const { return m_DeclaredDimension; }
    void SetDimensions(int bound, int declared)
    {
        m_BoundDimension = bound;
        m_DeclaredDimension = declared;
    }
    GfxTextureId GetAssignedTextureID() const { return m_AssignedTexture; }
    GfxTextureId GetBoundTextureID() const { return m_BoundTexture; }
    PropertySheetTexture* GetTexture() const { return m_Texture; }
    int GetUserIndex() const { return m_UserIndex; }
    // Kept by the texture's user list.
    void SetTextureUser(PropertySheetTexture* texture, int index)
    {
        m_Texture = texture;
        m_UserIndex = index;
    }
    ShaderScript::PropertySheet* GetOwnerSheet() const { return m_OwnerSheet; }
    void SetOwnerSheet(ShaderScript::PropertySheet* sheet) { m_OwnerSheet = sheet; }
    Vector4f* GetScaleOffsetCompanion() const { return m_ScaleOffset; }
    void SetScaleOffsetCompanion(Vector4f* companion) { m_ScaleOffset = companion; }
    float GetUVScaleX() const { return m_UVScale[0]; }
    float GetUVScaleY() const { return m_UVScale[1]; }
    float GetMipBias() const { return m_MipBias; }
    const ShaderScript::MatrixOrProperty& GetMatrix() const { return m_Matrix; }
    // Scale x, scale y, offset x, offset y.
    const float* GetPlacement() const { return m_Placement; }
    bool IsIdentity() const { return m_Identity; }
    int GetTexGen() const { return m_TexGen; }
    int GetDefaultTextureName() const { return m_DefaultTextureName; }
    void SetDefaultTextureName(int id) { m_DefaultTextureName = id; }

private:
    void LeaveTexture();
    void JoinTexture(PropertySheetTexture* texture);
    // Placement values first and first + 1 with the matrix elements that mirror them.
    void SetPlacementPair(int first, float x, float y, float identityValue, int elementX, int elementY);
    void MarkOwnerChanged();

    int m_BoundDimension;
    int m_DeclaredDimension;
    GfxTextureId m_AssignedTexture;
    GfxTextureId m_BoundTexture;
    PropertySheetTexture* m_Texture;
    int m_UserIndex;
    ShaderScript::PropertySheet* m_OwnerSheet;
    Vector4f* m_ScaleOffset;
    float m_UVScale[2];
    float m_MipBias;
    ShaderScript::MatrixOrProperty m_Matrix;
    float m_Placement[4];
    bool m_Identity;
    int m_TexGen;
    int m_DefaultTextureName;
};

// On the underlying device: binds the texture to the fragment stage's unit,
// and sets the fixed-function transform of units 0 to 7.
void ApplyTexEnvBinding(int unit, int sampler, const TexEnvBinding& binding);
// The current device's environment of a built-in texture ID, or null (no
// device, or an index past the table).
ShaderTexEnv* FindBuiltinTexEnv(int id);
// Cube maps and 3D textures need the device's support; the rest always works.
bool IsTextureDimensionSupported(int dimension);

// The device textures that stand in for an empty texture property, one per
// dimension; the built-in textures register theirs when they are made. 0 (no
// texture) until then.
void SetBuiltinDefaultTexture(int dimension, GfxTextureId id);
GfxTextureId BuiltinDefaultTexture(int dimension);

namespace ShaderScript
{
// kDefaultTexEnvCount environments, record d of dimension d; made by
// InitGlobals, null before.
extern ShaderTexEnv* gDefaultTexEnvs;
} // namespace ShaderScript
