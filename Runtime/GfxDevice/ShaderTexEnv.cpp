/*
 * Keeps the state of one texture slot and turns it into a binding for the device. Attaching links
 * both sides: the texture object lists its environments, and each environment remembers its index
 * in that list, so changes of mip bias or UV scale reach the users and either side can leave
 * first. For a draw, ResolveTexEnvBinding picks the environment, FillBinding resolves matrix and
 * texture into a TexEnvBinding, and ApplyTexEnvBinding hands that to the device.
 */
#include "Runtime/GfxDevice/ShaderTexEnv.h"
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Utilities/LogAssert.h"

namespace ShaderScript
{
ShaderTexEnv* gDefaultTexEnvs = nullptr;
}

namespace
{
GfxTextureId g_BuiltinDefaultTextures[kDefaultTexEnvCount] = {};

const float kPlacementEpsilon = 1e-6f;
const int kFragmentStage = 2;
} // namespace

// Callers must expect null: for an ID that is not built-in, without a device, past the texture
// table, or when the device's parameters report their environments as not alive.
ShaderTexEnv* FindBuiltinTexEnv(int id)
{
    const int index = BuiltinShaderPropertyIndex(id);
    if (!IsBuiltinShaderPropertyID(id) || !HasGfxDevice() || index >= kBuiltinTextureCount)
        return nullptr;
    BuiltinShaderParams& params = CurrentGfxDevice().GetBuiltinParams();
    return params.TexEnvsAlive() ? &params.TexEnv(index) : nullptr;
}

const char* TextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension < kDefaultTexEnvCount ? kNames[dimension] : "unknown";
}

void SetBuiltinDefaultTexture(int dimension, GfxTextureId id)
{
    if (dimension >= 0 && dimension < kDefaultTexEnvCount)
        g_BuiltinDefaultTextures[dimension] = id;
}

GfxTextureId BuiltinDefaultTexture(int dimension)
{
    return dimension >= 0 && dimension < kDefaultTexEnvCount ? g_BuiltinDefaultTextures[dimension] : 0;
}

// ---------------------------------------------------------------------------
// The texture's user list

void PropertySheetTexture::AddPropertySheetUser(ShaderTexEnv& env)
{
    // The size before the push is the index the new user will get: with three users listed, the
    // fourth gets 3.
    env.SetTextureUser(this, int(m_PropertySheetUsers.size()));
    m_PropertySheetUsers.push_back(&env);
}

void PropertySheetTexture::RemovePropertySheetUser(ShaderTexEnv& env, int index)
{
    const int count = int(m_PropertySheetUsers.size());
    // An index that does not lead back to this environment changes nothing.
    if (index < 0 || index >= count || m_PropertySheetUsers[index] != &env)
        return;
    ShaderTexEnv* last = m_PropertySheetUsers[count - 1];
    // The last user fills the gap, so nothing else has to shift. Removing A from A, B, C puts C at
    // index 0 and shortens the list to two; C must be told its new index or it could not leave
    // later.
    m_PropertySheetUsers[index] = last;
    last->SetTextureUser(this, index);
    m_PropertySheetUsers.resize_uninitialized(count - 1);
    // Must come last: when env is itself the last user, the call on last has just linked it again.
    env.SetTextureUser(nullptr, 0);
}

void PropertySheetTexture::DetachPropertySheetUsers()
{
    // Without this an environment that outlives the texture would call back into it when it
    // leaves.
    for (ShaderTexEnv* env : m_PropertySheetUsers)
        env->SetTextureUser(nullptr, 0);
    m_PropertySheetUsers.clear();
}

void PropertySheetTexture::PropagateMipBias()
{
    const float bias = GetMipBias();
    // The setters also notify the material that owns the sheet. Nothing they reach may add or
    // remove users of this texture while the loop walks the list.
    for (ShaderTexEnv* env : m_PropertySheetUsers)
        env->SetMipBias(bias);
}

void PropertySheetTexture::PropagateUVScale()
{
    const float x = GetUVScaleX(), y = GetUVScaleY();
    for (ShaderTexEnv* env : m_PropertySheetUsers)
        env->SetUVScale(x, y);
}

// ---------------------------------------------------------------------------

namespace ShaderScript
{
const float* MatrixOrProperty::Resolve(const PropertySheet* sheet) const
{
    if (id == kShaderPropNone)
        return matrix.GetPtr();
    int count = 0;
    // Asking for 16 floats makes the lookup pass over shorter arrays and end at the identity, so
    // the caller can copy a full matrix without a check.
    return (sheet ? sheet : &GlobalPropertySheet())->GetArrayPointer(id, 16, &count, nullptr);
}
} // namespace ShaderScript

ShaderTexEnv::ShaderTexEnv()
    : m_BoundDimension(kTexEnvDimNone), m_DeclaredDimension(kTexEnvDimAny), m_AssignedTexture(0), m_BoundTexture(0),
      m_Texture(nullptr), m_UserIndex(0), m_OwnerSheet(nullptr), m_ScaleOffset(nullptr), m_UVScale{1.0f, 1.0f},
      m_MipBias(0.0f), m_Placement{1.0f, 1.0f, 0.0f, 0.0f}, m_Identity(true), m_TexGen(kTexGenDisabled),
      m_DefaultTextureName(kShaderPropNone)
{
}

ShaderTexEnv::~ShaderTexEnv()
{
    LeaveTexture();
}

void ShaderTexEnv::LeaveTexture()
{
    if (m_Texture)
        m_Texture->RemovePropertySheetUser(*this, m_UserIndex);
    // RemovePropertySheetUser returns early when the index does not match, so the link is cleared
    // here in any case.
    m_Texture = nullptr;
    m_UserIndex = 0;
}

void ShaderTexEnv::JoinTexture(PropertySheetTexture* texture)
{
    // Joining the same texture again would list this environment twice.
    if (texture == m_Texture)
        return;
    // Leaving comes first because joining overwrites m_UserIndex, which is needed to find the
    // entry in the old texture's list.
    LeaveTexture();
    if (texture)
        texture->AddPropertySheetUser(*this);
}

void ShaderTexEnv::MarkOwnerChanged()
{
    // An environment without a sheet, or in a sheet without an owner, has nobody to notify.
    if (m_OwnerSheet && m_OwnerSheet->GetOwner())
        m_OwnerSheet->GetOwner()->MarkPropertiesChanged();
}

void ShaderTexEnv::CopyFrom(const ShaderTexEnv& source)
{
    m_BoundDimension = source.m_BoundDimension;
    m_DeclaredDimension = source.m_DeclaredDimension;
    m_AssignedTexture = source.m_AssignedTexture;
    m_BoundTexture = source.m_BoundTexture;
    m_Matrix = source.m_Matrix;
    std::memcpy(m_Placement, source.m_Placement, sizeof(m_Placement));
    m_Identity = source.m_Identity;
    m_UVScale[0] = source.m_UVScale[0];
    m_UVScale[1] = source.m_UVScale[1];
    m_MipBias = source.m_MipBias;
    m_TexGen = source.m_TexGen;
    m_DefaultTextureName = source.m_DefaultTextureName;
    // Joined and not just copied, since each environment needs its own place in the texture's user
    // list. The owner sheet and the scale-offset link are not taken over; the caller sets them for
    // the new sheet.
    JoinTexture(source.m_Texture);
}

void ShaderTexEnv::FromPropertyDefault(const char* defaultTextureName, const char* matrixPropertyName, int dimension,
                                       int texGen)
{
    m_DefaultTextureName = kShaderPropNone;
    if (defaultTextureName && *defaultTextureName)
        m_DefaultTextureName = FastPropertyName::InternName(defaultTextureName);
    m_AssignedTexture = 0;
    m_BoundTexture = 0;
    m_Matrix = ShaderScript::MatrixOrProperty();
    if (matrixPropertyName && *matrixPropertyName)
    {
        m_Matrix.id = FastPropertyName::InternName(matrixPropertyName);
        // The property's matrix is known only when it is resolved, so the identity shortcut must
        // not be used.
        m_Identity = false;
    }
    else
        m_Identity = true;
    m_Placement[0] = m_Placement[1] = 1.0f;
    m_Placement[2] = m_Placement[3] = 0.0f;
    m_UVScale[0] = m_UVScale[1] = 1.0f;
    m_MipBias = 0.0f;
    m_TexGen = texGen;
    m_BoundDimension = dimension;
    m_DeclaredDimension = dimension;
}

int ShaderTexEnv::AttachTexture(GfxTextureId id, int dimension, PropertySheetTexture* texture, Vector4f* scaleOffset)
{
    m_ScaleOffset = scaleOffset;
    m_AssignedTexture = id;
    GfxTextureId substitute = 0;
    if (id == 0 && m_DefaultTextureName != kShaderPropNone)
    {
        const ShaderTexEnv* standIn = nullptr;
        if (IsBuiltinShaderPropertyID(m_DefaultTextureName))
            standIn = FindBuiltinTexEnv(m_DefaultTextureName);
        else if (ShaderScript::gGlobalPropertySheet)
            standIn = ShaderScript::gGlobalPropertySheet->FindTexEnv(m_DefaultTextureName);
        if (standIn)
            substitute = standIn->m_BoundTexture;
    }
    m_BoundTexture = id != 0 ? id : substitute;
    m_BoundDimension = dimension;
    m_UVScale[0] = m_UVScale[1] = 1.0f;
    m_MipBias = 0.0f;
    if (!texture)
    {
        // Nothing holds the old texture any more: its later changes must not reach us.
        LeaveTexture();
        return 0;
    }
    // Set directly and not through SetUVScale, so neither the "_ST" vector nor the owner hears of
    // it. The sheet's writers refresh the companion after attaching.
    m_UVScale[0] = texture->GetUVScaleX();
    m_UVScale[1] = texture->GetUVScaleY();
    m_MipBias = texture->GetMipBias();
    JoinTexture(texture);
    const int textureDimension = texture->GetTextureDimension();
    if (m_DeclaredDimension == kTexEnvDimAny || m_DeclaredDimension == textureDimension)
        return textureDimension;
    ErrorStringMsg("Error assigning %s texture to %s texture property: Dimensions must match",
                   TextureDimensionName(textureDimension), TextureDimensionName(m_DeclaredDimension));
    // Zero reports the mismatch, but the texture stays attached.
    return 0;
}

void ShaderTexEnv::SetTexture(PropertySheetTexture* texture, Vector4f* texelSizeOut, int builtinVector)
{
    if (!texture)
    {
        // On this path neither texelSizeOut nor the built-in vector is written.
        AttachTexture(0, 0, nullptr, nullptr);
        return;
    }
    AttachTexture(texture->GetTextureID(), texture->GetTextureDimension(), texture, nullptr);
    const Vector4f texelSize(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetGLWidth()),
                             float(texture->GetGLHeight()));
    if (texelSizeOut)
        *texelSizeOut = texelSize;
    if (builtinVector >= 0 && builtinVector < kBuiltinVectorCount && HasGfxDevice())
        CurrentGfxDevice().GetBuiltinParams().Vector(builtinVector) = texelSize;
}

void ShaderTexEnv::SetTextureId(GfxTextureId id, float uvScaleX, float uvScaleY)
{
    m_BoundTexture = id;
    m_MipBias = 0.0f;
    LeaveTexture();
    m_UVScale[0] = uvScaleX;
    m_UVScale[1] = uvScaleY;
    // With the link gone, a later SetUVScale no longer writes into a sheet's vector. The bound
    // dimension stays as it was.
    m_ScaleOffset = nullptr;
}

void ShaderTexEnv::SetMipBias(float bias)
{
    m_MipBias = bias;
    MarkOwnerChanged();
}

void ShaderTexEnv::SetUVScale(float x, float y)
{
    m_UVScale[0] = x;
    m_UVScale[1] = y;
    // Keeps the sheet's "_ST" in step when the texture changes its UV scale: a placement scale of
    // 2 with a new UV scale of 0.5 writes 1.
    if (m_ScaleOffset)
        *m_ScaleOffset = Vector4f(x * m_Placement[0], y * m_Placement[1], m_Placement[2], m_Placement[3]);
    MarkOwnerChanged();
}

void ShaderTexEnv::ResetPlacement()
{
    m_Matrix = ShaderScript::MatrixOrProperty();
    m_Identity = true;
    m_Placement[0] = m_Placement[1] = 1.0f;
    m_Placement[2] = m_Placement[3] = 0.0f;
}

void ShaderTexEnv::SetPlacementPair(int first, float x, float y, float identityValue, int elementX, int elementY)
{
    // Both values must be close to snap: offset (0.0000005, 0) becomes (0, 0), while scale (1, 2)
    // clears the flag and is stored as given. Going back to the identity value does not set the
    // flag again, as the other pair may still differ; ResetPlacement does.
    if (std::fabs(x - identityValue) <= kPlacementEpsilon && std::fabs(y - identityValue) <= kPlacementEpsilon)
        x = y = identityValue; // snaps, and the identity flag stays as it was
    else
        m_Identity = false;
    m_Placement[first] = x;
    m_Placement[first + 1] = y;
    float* m = m_Matrix.matrix.GetPtr();
    m[elementX] = x;
    m[elementY] = y;
}

void ShaderTexEnv::SetScale(float x, float y)
{
    SetPlacementPair(0, x, y, 1.0f, 0, 5);
}

void ShaderTexEnv::SetOffset(float x, float y)
{
    SetPlacementPair(2, x, y, 0.0f, 12, 13);
}

void ShaderTexEnv::SetScaleOffsetComponent(int index, float value)
{
    if (index < 0 || index > 3)
        return;
    // There is no snapping here, so the flag is cleared even when the value is the identity one.
    m_Identity = false;
    m_Placement[index] = value;
    float* m = m_Matrix.matrix.GetPtr();
    m[0] = m_Placement[0];
    m[5] = m_Placement[1];
    m[12] = m_Placement[2];
    m[13] = m_Placement[3];
}

void ShaderTexEnv::SetMatrix(const float matrix[16])
{
    std::memcpy(m_Matrix.matrix.GetPtr(), matrix, 16 * sizeof(float));
    // A property ID left in place would win over the matrix just copied.
    m_Matrix.id = kShaderPropNone;
    m_Identity = false;
}

void ShaderTexEnv::FillBinding(int sampler, const ShaderScript::PropertySheet* sheet, TexEnvBinding& out)
{
    out = TexEnvBinding();
    // The default is stored in the environment and not only in the binding, so later calls find it
    // already bound. The dimension "none" or "any" becomes 2D, since the device needs a definite
    // one.
    if (m_BoundTexture == 0)
    {
        m_BoundTexture = BuiltinDefaultTexture(m_DeclaredDimension);
        if (m_BoundDimension == kTexEnvDimNone || m_BoundDimension == kTexEnvDimAny)
            m_BoundDimension = kTexDim2D;
    }
    out.texture = m_BoundTexture;
    out.sampler = sampler;
    out.mipBias = m_MipBias;
    out.flags = (m_BoundDimension & TexEnvBinding::kDimensionMask) |
                ((m_TexGen << TexEnvBinding::kTexGenShift) & TexEnvBinding::kTexGenMask);

    std::memcpy(out.matrix, m_Matrix.Resolve(sheet), sizeof(out.matrix));
    // The ID is tested too, because a matrix read from a property may hold anything, whatever
    // m_Identity says.
    bool identity = m_Identity && m_Matrix.id == kShaderPropNone;
    if (m_UVScale[0] != 1.0f || m_UVScale[1] != 1.0f)
    {
        // Scales the first two rows of every column, which scales the resulting u and v,
        // translation included: an element 12 of 0.5 with UV scale 0.5 becomes 0.25.
        for (int column = 0; column < 4; ++column)
        {
            out.matrix[column * 4 + 0] *= m_UVScale[0];
            out.matrix[column * 4 + 1] *= m_UVScale[1];
        }
        identity = false;
    }
    if (identity)
        out.flags |= TexEnvBinding::kIdentityBit;
}

namespace ShaderScript
{
ShaderTexEnv* ResolveTexEnvBinding(const TextureStage& stage, const PropertySheet* sheet)
{
    const PropertySheet& props = sheet ? *sheet : GlobalPropertySheet();
    ShaderTexEnv* env = props.GetTexEnv(stage.textureProperty, kTexEnvDimAny, nullptr);
    // Written into the environment itself, which may belong to the global sheet or the defaults,
    // so it stays set after this call.
    if (env && stage.matrixProperty != kShaderPropNone)
        env->SetMatrixProperty(stage.matrixProperty);
    return env;
}

void LookupTexEnvTexture(const TextureStage& stage, int& dimension, int& texGen, const PropertySheet* sheet)
{
    const PropertySheet& props = sheet ? *sheet : GlobalPropertySheet();
    props.GetTexEnvDimensionAndTexGen(stage.textureProperty, dimension, texGen);
}
} // namespace ShaderScript

void ApplyTexEnvBinding(int unit, int sampler, const TexEnvBinding& binding)
{
    GfxDevice& device = UnderlyingGfxDevice();
    device.BindTextureToUnit(kFragmentStage, unit, sampler, binding.texture, binding.Dimension(), binding.mipBias);
    // Units above 7 get the texture only; matrix and texgen go to the first eight.
    if (unit <= 7)
    {
        Matrix4x4f matrix;
        std::memcpy(matrix.GetPtr(), binding.matrix, sizeof(binding.matrix));
        device.SetTextureUnitTransform(unit, binding.Dimension(), binding.TexGen(), binding.IsIdentity(), matrix);
    }
}

bool IsTextureDimensionSupported(int dimension)
{
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    if (dimension == kTexDimCUBE)
        return caps.maxCubeMapSize > 0; // a device without cube maps reports no size
    if (dimension == kTexDim3D)
        return caps.has3DTexture;
    // Every other value counts as supported, unknown ones included.
    return true;
}
