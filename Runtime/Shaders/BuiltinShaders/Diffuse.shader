Shader "Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
}
// Per-pixel lighting on ES 2.0: the main directional light, the four vertex
// lights and the ambient harmonics in the base pass, one additive pass per
// further pixel light. Lit colour = albedo x (light x N.L x attenuation x
// shadow x 2 + vertex lights + harmonics), albedo = _MainTex x _Color; in
// shadow a light keeps 1 - its shadow strength (_LightShadowData.x).
// A mesh without normals is lit by the harmonics alone (its normal is zero),
// as the fixed pipeline lights it by the ambient alone.
// Shadow maps are depth textures compared here (the device has no shadow
// samplers); a point light's cube map holds the distance over its range.
// On the light pre-pass path the base pass writes the normal, and the final
// pass lights the albedo by the light buffer (exp2(-light) in 8 bits, the
// light itself in HDR) plus the harmonics: every light is then per pixel.
SubShader {
	Tags { "RenderType"="Opaque" }
	LOD 200
	Pass {
		Name "FORWARD"
		Tags { "LightMode" = "ForwardBase" }
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 rarod_SHAr;
uniform vec4 rarod_SHAg;
uniform vec4 rarod_SHAb;
uniform vec4 rarod_SHBr;
uniform vec4 rarod_SHBg;
uniform vec4 rarod_SHBb;
uniform vec4 rarod_SHC;
#ifdef VERTEXLIGHT_ON
uniform vec4 rarod_4LightPosX0;
uniform vec4 rarod_4LightPosY0;
uniform vec4 rarod_4LightPosZ0;
uniform vec4 rarod_4LightAtten0;
uniform vec4 rarod_LightColor[4];
#endif
varying vec3 v_vlight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = mat3(_Object2World) * _glesNormal;
  n = dot(n, n) > 0.0 ? normalize(n) : n;
  v_normal = n;
  v_world = (_Object2World * _glesVertex).xyz;
  vec4 n4 = vec4(n, 1.0);
  vec4 nb = n.xyzz * n.yzzx;
  v_vlight = vec3(dot(rarod_SHAr, n4), dot(rarod_SHAg, n4), dot(rarod_SHAb, n4))
           + vec3(dot(rarod_SHBr, nb), dot(rarod_SHBg, nb), dot(rarod_SHBb, nb))
           + rarod_SHC.rgb * (n.x * n.x - n.y * n.y);
#ifdef VERTEXLIGHT_ON
  vec3 world = v_world;
  vec4 tx = rarod_4LightPosX0 - world.x;
  vec4 ty = rarod_4LightPosY0 - world.y;
  vec4 tz = rarod_4LightPosZ0 - world.z;
  vec4 lengthSq = max(tx * tx + ty * ty + tz * tz, vec4(1e-6));
  vec4 ndotl = max(vec4(0.0), (tx * n.x + ty * n.y + tz * n.z) * inversesqrt(lengthSq));
  vec4 diff = ndotl / (1.0 + lengthSq * rarod_4LightAtten0);
  v_vlight += rarod_LightColor[0].rgb * diff.x + rarod_LightColor[1].rgb * diff.y
            + rarod_LightColor[2].rgb * diff.z + rarod_LightColor[3].rgb * diff.w;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 _WorldSpaceLightPos0;
varying vec3 v_vlight;
#ifdef SHADOWS_SCREEN
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowFadeCenterAndType;
uniform vec4 rarod_ShadowMapInScreenSpace;
uniform vec4 rarod_ShadowTexelBias;
// A depth bias that follows the map's texel: `texel` (the depth one texel
// spans facing the light) grown by the slope of the surface to the light.
float ShadowSlopeBias(vec3 normal, vec3 toLight, float texel) {
  float c = dot(normal, normal) > 0.0 && dot(toLight, toLight) > 0.0 ? abs(dot(normalize(normal), normalize(toLight))) : 1.0;
  return texel * (1.0 + min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0));
}
uniform vec4 _ScreenParams;
float ShadowAttenuation() {
  if (rarod_ShadowMapInScreenSpace.x > 0.5)
    return texture2D(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
  vec4 coord = _World2Shadow * vec4(v_world, 1.0);
  float stored = texture2D(_ShadowMapTexture, coord.xy).r;
  // The depth a texel of the map spans on this surface: past the map's far
  // plane nothing is shadowed.
  vec3 toLight = vec3(_World2Shadow[0][2], _World2Shadow[1][2], _World2Shadow[2][2]);
  float bias = ShadowSlopeBias(v_normal, toLight, rarod_ShadowTexelBias.x);
  float atten = coord.z - bias > stored && coord.z < 1.0 ? _LightShadowData.x : 1.0;
  float fade = clamp(distance(v_world, rarod_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
  return min(atten + fade, 1.0);
}
#else
float ShadowAttenuation() { return 1.0; }
#endif
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
  float diff = max(0.0, dot(dot(v_normal, v_normal) > 0.0 ? normalize(v_normal) : v_normal, _WorldSpaceLightPos0.xyz));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * ShadowAttenuation() * 2.0) + albedo.rgb * v_vlight, albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "VERTEXLIGHT_ON" }
"!!GLES
#define VERTEXLIGHT_ON 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 rarod_SHAr;
uniform vec4 rarod_SHAg;
uniform vec4 rarod_SHAb;
uniform vec4 rarod_SHBr;
uniform vec4 rarod_SHBg;
uniform vec4 rarod_SHBb;
uniform vec4 rarod_SHC;
#ifdef VERTEXLIGHT_ON
uniform vec4 rarod_4LightPosX0;
uniform vec4 rarod_4LightPosY0;
uniform vec4 rarod_4LightPosZ0;
uniform vec4 rarod_4LightAtten0;
uniform vec4 rarod_LightColor[4];
#endif
varying vec3 v_vlight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = mat3(_Object2World) * _glesNormal;
  n = dot(n, n) > 0.0 ? normalize(n) : n;
  v_normal = n;
  v_world = (_Object2World * _glesVertex).xyz;
  vec4 n4 = vec4(n, 1.0);
  vec4 nb = n.xyzz * n.yzzx;
  v_vlight = vec3(dot(rarod_SHAr, n4), dot(rarod_SHAg, n4), dot(rarod_SHAb, n4))
           + vec3(dot(rarod_SHBr, nb), dot(rarod_SHBg, nb), dot(rarod_SHBb, nb))
           + rarod_SHC.rgb * (n.x * n.x - n.y * n.y);
#ifdef VERTEXLIGHT_ON
  vec3 world = v_world;
  vec4 tx = rarod_4LightPosX0 - world.x;
  vec4 ty = rarod_4LightPosY0 - world.y;
  vec4 tz = rarod_4LightPosZ0 - world.z;
  vec4 lengthSq = max(tx * tx + ty * ty + tz * tz, vec4(1e-6));
  vec4 ndotl = max(vec4(0.0), (tx * n.x + ty * n.y + tz * n.z) * inversesqrt(lengthSq));
  vec4 diff = ndotl / (1.0 + lengthSq * rarod_4LightAtten0);
  v_vlight += rarod_LightColor[0].rgb * diff.x + rarod_LightColor[1].rgb * diff.y
            + rarod_LightColor[2].rgb * diff.z + rarod_LightColor[3].rgb * diff.w;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 _WorldSpaceLightPos0;
varying vec3 v_vlight;
#ifdef SHADOWS_SCREEN
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowFadeCenterAndType;
uniform vec4 rarod_ShadowMapInScreenSpace;
uniform vec4 rarod_ShadowTexelBias;
// A depth bias that follows the map's texel: `texel` (the depth one texel
// spans facing the light) grown by the slope of the surface to the light.
float ShadowSlopeBias(vec3 normal, vec3 toLight, float texel) {
  float c = dot(normal, normal) > 0.0 && dot(toLight, toLight) > 0.0 ? abs(dot(normalize(normal), normalize(toLight))) : 1.0;
  return texel * (1.0 + min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0));
}
uniform vec4 _ScreenParams;
float ShadowAttenuation() {
  if (rarod_ShadowMapInScreenSpace.x > 0.5)
    return texture2D(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
  vec4 coord = _World2Shadow * vec4(v_world, 1.0);
  float stored = texture2D(_ShadowMapTexture, coord.xy).r;
  // The depth a texel of the map spans on this surface: past the map's far
  // plane nothing is shadowed.
  vec3 toLight = vec3(_World2Shadow[0][2], _World2Shadow[1][2], _World2Shadow[2][2]);
  float bias = ShadowSlopeBias(v_normal, toLight, rarod_ShadowTexelBias.x);
  float atten = coord.z - bias > stored && coord.z < 1.0 ? _LightShadowData.x : 1.0;
  float fade = clamp(distance(v_world, rarod_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
  return min(atten + fade, 1.0);
}
#else
float ShadowAttenuation() { return 1.0; }
#endif
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
  float diff = max(0.0, dot(dot(v_normal, v_normal) > 0.0 ? normalize(v_normal) : v_normal, _WorldSpaceLightPos0.xyz));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * ShadowAttenuation() * 2.0) + albedo.rgb * v_vlight, albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "SHADOWS_SCREEN" }
"!!GLES
#define SHADOWS_SCREEN 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 rarod_SHAr;
uniform vec4 rarod_SHAg;
uniform vec4 rarod_SHAb;
uniform vec4 rarod_SHBr;
uniform vec4 rarod_SHBg;
uniform vec4 rarod_SHBb;
uniform vec4 rarod_SHC;
#ifdef VERTEXLIGHT_ON
uniform vec4 rarod_4LightPosX0;
uniform vec4 rarod_4LightPosY0;
uniform vec4 rarod_4LightPosZ0;
uniform vec4 rarod_4LightAtten0;
uniform vec4 rarod_LightColor[4];
#endif
varying vec3 v_vlight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = mat3(_Object2World) * _glesNormal;
  n = dot(n, n) > 0.0 ? normalize(n) : n;
  v_normal = n;
  v_world = (_Object2World * _glesVertex).xyz;
  vec4 n4 = vec4(n, 1.0);
  vec4 nb = n.xyzz * n.yzzx;
  v_vlight = vec3(dot(rarod_SHAr, n4), dot(rarod_SHAg, n4), dot(rarod_SHAb, n4))
           + vec3(dot(rarod_SHBr, nb), dot(rarod_SHBg, nb), dot(rarod_SHBb, nb))
           + rarod_SHC.rgb * (n.x * n.x - n.y * n.y);
#ifdef VERTEXLIGHT_ON
  vec3 world = v_world;
  vec4 tx = rarod_4LightPosX0 - world.x;
  vec4 ty = rarod_4LightPosY0 - world.y;
  vec4 tz = rarod_4LightPosZ0 - world.z;
  vec4 lengthSq = max(tx * tx + ty * ty + tz * tz, vec4(1e-6));
  vec4 ndotl = max(vec4(0.0), (tx * n.x + ty * n.y + tz * n.z) * inversesqrt(lengthSq));
  vec4 diff = ndotl / (1.0 + lengthSq * rarod_4LightAtten0);
  v_vlight += rarod_LightColor[0].rgb * diff.x + rarod_LightColor[1].rgb * diff.y
            + rarod_LightColor[2].rgb * diff.z + rarod_LightColor[3].rgb * diff.w;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 _WorldSpaceLightPos0;
varying vec3 v_vlight;
#ifdef SHADOWS_SCREEN
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowFadeCenterAndType;
uniform vec4 rarod_ShadowMapInScreenSpace;
uniform vec4 rarod_ShadowTexelBias;
// A depth bias that follows the map's texel: `texel` (the depth one texel
// spans facing the light) grown by the slope of the surface to the light.
float ShadowSlopeBias(vec3 normal, vec3 toLight, float texel) {
  float c = dot(normal, normal) > 0.0 && dot(toLight, toLight) > 0.0 ? abs(dot(normalize(normal), normalize(toLight))) : 1.0;
  return texel * (1.0 + min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0));
}
uniform vec4 _ScreenParams;
float ShadowAttenuation() {
  if (rarod_ShadowMapInScreenSpace.x > 0.5)
    return texture2D(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
  vec4 coord = _World2Shadow * vec4(v_world, 1.0);
  float stored = texture2D(_ShadowMapTexture, coord.xy).r;
  // The depth a texel of the map spans on this surface: past the map's far
  // plane nothing is shadowed.
  vec3 toLight = vec3(_World2Shadow[0][2], _World2Shadow[1][2], _World2Shadow[2][2]);
  float bias = ShadowSlopeBias(v_normal, toLight, rarod_ShadowTexelBias.x);
  float atten = coord.z - bias > stored && coord.z < 1.0 ? _LightShadowData.x : 1.0;
  float fade = clamp(distance(v_world, rarod_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
  return min(atten + fade, 1.0);
}
#else
float ShadowAttenuation() { return 1.0; }
#endif
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
  float diff = max(0.0, dot(dot(v_normal, v_normal) > 0.0 ? normalize(v_normal) : v_normal, _WorldSpaceLightPos0.xyz));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * ShadowAttenuation() * 2.0) + albedo.rgb * v_vlight, albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "SHADOWS_SCREEN" "VERTEXLIGHT_ON" }
"!!GLES
#define SHADOWS_SCREEN 1
#define VERTEXLIGHT_ON 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 rarod_SHAr;
uniform vec4 rarod_SHAg;
uniform vec4 rarod_SHAb;
uniform vec4 rarod_SHBr;
uniform vec4 rarod_SHBg;
uniform vec4 rarod_SHBb;
uniform vec4 rarod_SHC;
#ifdef VERTEXLIGHT_ON
uniform vec4 rarod_4LightPosX0;
uniform vec4 rarod_4LightPosY0;
uniform vec4 rarod_4LightPosZ0;
uniform vec4 rarod_4LightAtten0;
uniform vec4 rarod_LightColor[4];
#endif
varying vec3 v_vlight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = mat3(_Object2World) * _glesNormal;
  n = dot(n, n) > 0.0 ? normalize(n) : n;
  v_normal = n;
  v_world = (_Object2World * _glesVertex).xyz;
  vec4 n4 = vec4(n, 1.0);
  vec4 nb = n.xyzz * n.yzzx;
  v_vlight = vec3(dot(rarod_SHAr, n4), dot(rarod_SHAg, n4), dot(rarod_SHAb, n4))
           + vec3(dot(rarod_SHBr, nb), dot(rarod_SHBg, nb), dot(rarod_SHBb, nb))
           + rarod_SHC.rgb * (n.x * n.x - n.y * n.y);
#ifdef VERTEXLIGHT_ON
  vec3 world = v_world;
  vec4 tx = rarod_4LightPosX0 - world.x;
  vec4 ty = rarod_4LightPosY0 - world.y;
  vec4 tz = rarod_4LightPosZ0 - world.z;
  vec4 lengthSq = max(tx * tx + ty * ty + tz * tz, vec4(1e-6));
  vec4 ndotl = max(vec4(0.0), (tx * n.x + ty * n.y + tz * n.z) * inversesqrt(lengthSq));
  vec4 diff = ndotl / (1.0 + lengthSq * rarod_4LightAtten0);
  v_vlight += rarod_LightColor[0].rgb * diff.x + rarod_LightColor[1].rgb * diff.y
            + rarod_LightColor[2].rgb * diff.z + rarod_LightColor[3].rgb * diff.w;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 _WorldSpaceLightPos0;
varying vec3 v_vlight;
#ifdef SHADOWS_SCREEN
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowFadeCenterAndType;
uniform vec4 rarod_ShadowMapInScreenSpace;
uniform vec4 rarod_ShadowTexelBias;
// A depth bias that follows the map's texel: `texel` (the depth one texel
// spans facing the light) grown by the slope of the surface to the light.
float ShadowSlopeBias(vec3 normal, vec3 toLight, float texel) {
  float c = dot(normal, normal) > 0.0 && dot(toLight, toLight) > 0.0 ? abs(dot(normalize(normal), normalize(toLight))) : 1.0;
  return texel * (1.0 + min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0));
}
uniform vec4 _ScreenParams;
float ShadowAttenuation() {
  if (rarod_ShadowMapInScreenSpace.x > 0.5)
    return texture2D(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
  vec4 coord = _World2Shadow * vec4(v_world, 1.0);
  float stored = texture2D(_ShadowMapTexture, coord.xy).r;
  // The depth a texel of the map spans on this surface: past the map's far
  // plane nothing is shadowed.
  vec3 toLight = vec3(_World2Shadow[0][2], _World2Shadow[1][2], _World2Shadow[2][2]);
  float bias = ShadowSlopeBias(v_normal, toLight, rarod_ShadowTexelBias.x);
  float atten = coord.z - bias > stored && coord.z < 1.0 ? _LightShadowData.x : 1.0;
  float fade = clamp(distance(v_world, rarod_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
  return min(atten + fade, 1.0);
}
#else
float ShadowAttenuation() { return 1.0; }
#endif
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
  float diff = max(0.0, dot(dot(v_normal, v_normal) > 0.0 ? normalize(v_normal) : v_normal, _WorldSpaceLightPos0.xyz));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * ShadowAttenuation() * 2.0) + albedo.rgb * v_vlight, albedo.a);
}
#endif
"
			}
		}
	}
	Pass {
		Name "FORWARD_ADD"
		Tags { "LightMode" = "ForwardAdd" }
		ZWrite Off Blend One One
		Fog { Color (0,0,0,0) }
		Program "vp" {
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" }
"!!GLES
#define DIRECTIONAL 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 _WorldSpaceLightPos0;
#ifndef DIRECTIONAL
uniform mat4 _LightMatrix0;
#endif
varying vec4 v_lightCoord;
varying vec3 v_toLight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = mat3(_Object2World) * _glesNormal;
  v_normal = dot(n, n) > 0.0 ? normalize(n) : n;
  vec4 world = _Object2World * _glesVertex;
  v_world = world.xyz;
#ifdef DIRECTIONAL
  v_toLight = _WorldSpaceLightPos0.xyz;
  v_lightCoord = vec4(0.0);
#else
  v_toLight = _WorldSpaceLightPos0.xyz - world.xyz;
  v_lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
varying vec4 v_lightCoord;
varying vec3 v_toLight;
#ifndef DIRECTIONAL
uniform sampler2D _LightTexture0;
#endif
#ifdef SPOT
uniform sampler2D _LightTextureB0;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowFadeCenterAndType;
float ShadowFade() {
  return clamp(distance(v_world, rarod_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
#ifdef SHADOWS_DEPTH
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
float ShadowAttenuation() {
  vec4 coord = _World2Shadow * vec4(v_world, 1.0);
  vec3 p = coord.xyz / coord.w;
  float stored = texture2D(_ShadowMapTexture, p.xy).r;
  return min((p.z - 0.002 > stored ? _LightShadowData.x : 1.0) + ShadowFade(), 1.0);
}
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 rarod_ShadowTexelBias;
float ShadowAttenuation() {
  vec3 v = v_world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, v), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  float distance01 = length(v) * _LightPositionRange.w;
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = dot(v_normal, v_normal) > 0.0 ? abs(dot(normalize(v_normal), normalize(v))) : 1.0;
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  return min((distance01 * (1.0 - bias) > stored ? _LightShadowData.x : 1.0) + ShadowFade(), 1.0);
}
#else
float ShadowAttenuation() { return 1.0; }
#endif
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
#if defined(POINT)
  float atten = texture2D(_LightTexture0, vec2(dot(v_lightCoord.xyz, v_lightCoord.xyz))).a;
#elif defined(SPOT)
  float atten = float(v_lightCoord.z > 0.0) * texture2D(_LightTexture0, v_lightCoord.xy / v_lightCoord.w + 0.5).a
                * texture2D(_LightTextureB0, vec2(dot(v_lightCoord.xyz, v_lightCoord.xyz))).a;
#else
  float atten = 1.0;
#endif
  float diff = max(0.0, dot(dot(v_normal, v_normal) > 0.0 ? normalize(v_normal) : v_normal, normalize(v_toLight)));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * atten * ShadowAttenuation() * 2.0), albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "POINT" }
"!!GLES
#define POINT 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 _WorldSpaceLightPos0;
#ifndef DIRECTIONAL
uniform mat4 _LightMatrix0;
#endif
varying vec4 v_lightCoord;
varying vec3 v_toLight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = mat3(_Object2World) * _glesNormal;
  v_normal = dot(n, n) > 0.0 ? normalize(n) : n;
  vec4 world = _Object2World * _glesVertex;
  v_world = world.xyz;
#ifdef DIRECTIONAL
  v_toLight = _WorldSpaceLightPos0.xyz;
  v_lightCoord = vec4(0.0);
#else
  v_toLight = _WorldSpaceLightPos0.xyz - world.xyz;
  v_lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
varying vec4 v_lightCoord;
varying vec3 v_toLight;
#ifndef DIRECTIONAL
uniform sampler2D _LightTexture0;
#endif
#ifdef SPOT
uniform sampler2D _LightTextureB0;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowFadeCenterAndType;
float ShadowFade() {
  return clamp(distance(v_world, rarod_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
#ifdef SHADOWS_DEPTH
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
float ShadowAttenuation() {
  vec4 coord = _World2Shadow * vec4(v_world, 1.0);
  vec3 p = coord.xyz / coord.w;
  float stored = texture2D(_ShadowMapTexture, p.xy).r;
  return min((p.z - 0.002 > stored ? _LightShadowData.x : 1.0) + ShadowFade(), 1.0);
}
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 rarod_ShadowTexelBias;
float ShadowAttenuation() {
  vec3 v = v_world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, v), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  float distance01 = length(v) * _LightPositionRange.w;
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = dot(v_normal, v_normal) > 0.0 ? abs(dot(normalize(v_normal), normalize(v))) : 1.0;
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  return min((distance01 * (1.0 - bias) > stored ? _LightShadowData.x : 1.0) + ShadowFade(), 1.0);
}
#else
float ShadowAttenuation() { return 1.0; }
#endif
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
#if defined(POINT)
  float atten = texture2D(_LightTexture0, vec2(dot(v_lightCoord.xyz, v_lightCoord.xyz))).a;
#elif defined(SPOT)
  float atten = float(v_lightCoord.z > 0.0) * texture2D(_LightTexture0, v_lightCoord.xy / v_lightCoord.w + 0.5).a
                * texture2D(_LightTextureB0, vec2(dot(v_lightCoord.xyz, v_lightCoord.xyz))).a;
#else
  float atten = 1.0;
#endif
  float diff = max(0.0, dot(dot(v_normal, v_normal) > 0.0 ? normalize(v_normal) : v_normal, normalize(v_toLight)));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * atten * ShadowAttenuation() * 2.0), albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "SPOT" }
"!!GLES
#define SPOT 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 _WorldSpaceLightPos0;
#ifndef DIRECTIONAL
uniform mat4 _LightMatrix0;
#endif
varying vec4 v_lightCoord;
varying vec3 v_toLight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = mat3(_Object2World) * _glesNormal;
  v_normal = dot(n, n) > 0.0 ? normalize(n) : n;
  vec4 world = _Object2World * _glesVertex;
  v_world = world.xyz;
#ifdef DIRECTIONAL
  v_toLight = _WorldSpaceLightPos0.xyz;
  v_lightCoord = vec4(0.0);
#else
  v_toLight = _WorldSpaceLightPos0.xyz - world.xyz;
  v_lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
varying vec4 v_lightCoord;
varying vec3 v_toLight;
#ifndef DIRECTIONAL
uniform sampler2D _LightTexture0;
#endif
#ifdef SPOT
uniform sampler2D _LightTextureB0;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowFadeCenterAndType;
float ShadowFade() {
  return clamp(distance(v_world, rarod_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
#ifdef SHADOWS_DEPTH
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
float ShadowAttenuation() {
  vec4 coord = _World2Shadow * vec4(v_world, 1.0);
  vec3 p = coord.xyz / coord.w;
  float stored = texture2D(_ShadowMapTexture, p.xy).r;
  return min((p.z - 0.002 > stored ? _LightShadowData.x : 1.0) + ShadowFade(), 1.0);
}
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 rarod_ShadowTexelBias;
float ShadowAttenuation() {
  vec3 v = v_world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, v), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  float distance01 = length(v) * _LightPositionRange.w;
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = dot(v_normal, v_normal) > 0.0 ? abs(dot(normalize(v_normal), normalize(v))) : 1.0;
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  return min((distance01 * (1.0 - bias) > stored ? _LightShadowData.x : 1.0) + ShadowFade(), 1.0);
}
#else
float ShadowAttenuation() { return 1.0; }
#endif
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
#if defined(POINT)
  float atten = texture2D(_LightTexture0, vec2(dot(v_lightCoord.xyz, v_lightCoord.xyz))).a;
#elif defined(SPOT)
  float atten = float(v_lightCoord.z > 0.0) * texture2D(_LightTexture0, v_lightCoord.xy / v_lightCoord.w + 0.5).a
                * texture2D(_LightTextureB0, vec2(dot(v_lightCoord.xyz, v_lightCoord.xyz))).a;
#else
  float atten = 1.0;
#endif
  float diff = max(0.0, dot(dot(v_normal, v_normal) > 0.0 ? normalize(v_normal) : v_normal, normalize(v_toLight)));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * atten * ShadowAttenuation() * 2.0), albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "POINT" "SHADOWS_CUBE" }
"!!GLES
#define POINT 1
#define SHADOWS_CUBE 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 _WorldSpaceLightPos0;
#ifndef DIRECTIONAL
uniform mat4 _LightMatrix0;
#endif
varying vec4 v_lightCoord;
varying vec3 v_toLight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = mat3(_Object2World) * _glesNormal;
  v_normal = dot(n, n) > 0.0 ? normalize(n) : n;
  vec4 world = _Object2World * _glesVertex;
  v_world = world.xyz;
#ifdef DIRECTIONAL
  v_toLight = _WorldSpaceLightPos0.xyz;
  v_lightCoord = vec4(0.0);
#else
  v_toLight = _WorldSpaceLightPos0.xyz - world.xyz;
  v_lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
varying vec4 v_lightCoord;
varying vec3 v_toLight;
#ifndef DIRECTIONAL
uniform sampler2D _LightTexture0;
#endif
#ifdef SPOT
uniform sampler2D _LightTextureB0;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowFadeCenterAndType;
float ShadowFade() {
  return clamp(distance(v_world, rarod_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
#ifdef SHADOWS_DEPTH
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
float ShadowAttenuation() {
  vec4 coord = _World2Shadow * vec4(v_world, 1.0);
  vec3 p = coord.xyz / coord.w;
  float stored = texture2D(_ShadowMapTexture, p.xy).r;
  return min((p.z - 0.002 > stored ? _LightShadowData.x : 1.0) + ShadowFade(), 1.0);
}
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 rarod_ShadowTexelBias;
float ShadowAttenuation() {
  vec3 v = v_world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, v), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  float distance01 = length(v) * _LightPositionRange.w;
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = dot(v_normal, v_normal) > 0.0 ? abs(dot(normalize(v_normal), normalize(v))) : 1.0;
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  return min((distance01 * (1.0 - bias) > stored ? _LightShadowData.x : 1.0) + ShadowFade(), 1.0);
}
#else
float ShadowAttenuation() { return 1.0; }
#endif
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
#if defined(POINT)
  float atten = texture2D(_LightTexture0, vec2(dot(v_lightCoord.xyz, v_lightCoord.xyz))).a;
#elif defined(SPOT)
  float atten = float(v_lightCoord.z > 0.0) * texture2D(_LightTexture0, v_lightCoord.xy / v_lightCoord.w + 0.5).a
                * texture2D(_LightTextureB0, vec2(dot(v_lightCoord.xyz, v_lightCoord.xyz))).a;
#else
  float atten = 1.0;
#endif
  float diff = max(0.0, dot(dot(v_normal, v_normal) > 0.0 ? normalize(v_normal) : v_normal, normalize(v_toLight)));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * atten * ShadowAttenuation() * 2.0), albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "SPOT" "SHADOWS_DEPTH" }
"!!GLES
#define SPOT 1
#define SHADOWS_DEPTH 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
uniform vec4 _WorldSpaceLightPos0;
#ifndef DIRECTIONAL
uniform mat4 _LightMatrix0;
#endif
varying vec4 v_lightCoord;
varying vec3 v_toLight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = mat3(_Object2World) * _glesNormal;
  v_normal = dot(n, n) > 0.0 ? normalize(n) : n;
  vec4 world = _Object2World * _glesVertex;
  v_world = world.xyz;
#ifdef DIRECTIONAL
  v_toLight = _WorldSpaceLightPos0.xyz;
  v_lightCoord = vec4(0.0);
#else
  v_toLight = _WorldSpaceLightPos0.xyz - world.xyz;
  v_lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_world;
varying vec4 v_lightCoord;
varying vec3 v_toLight;
#ifndef DIRECTIONAL
uniform sampler2D _LightTexture0;
#endif
#ifdef SPOT
uniform sampler2D _LightTextureB0;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowFadeCenterAndType;
float ShadowFade() {
  return clamp(distance(v_world, rarod_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
#ifdef SHADOWS_DEPTH
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
float ShadowAttenuation() {
  vec4 coord = _World2Shadow * vec4(v_world, 1.0);
  vec3 p = coord.xyz / coord.w;
  float stored = texture2D(_ShadowMapTexture, p.xy).r;
  return min((p.z - 0.002 > stored ? _LightShadowData.x : 1.0) + ShadowFade(), 1.0);
}
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 rarod_ShadowTexelBias;
float ShadowAttenuation() {
  vec3 v = v_world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, v), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  float distance01 = length(v) * _LightPositionRange.w;
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = dot(v_normal, v_normal) > 0.0 ? abs(dot(normalize(v_normal), normalize(v))) : 1.0;
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  return min((distance01 * (1.0 - bias) > stored ? _LightShadowData.x : 1.0) + ShadowFade(), 1.0);
}
#else
float ShadowAttenuation() { return 1.0; }
#endif
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
#if defined(POINT)
  float atten = texture2D(_LightTexture0, vec2(dot(v_lightCoord.xyz, v_lightCoord.xyz))).a;
#elif defined(SPOT)
  float atten = float(v_lightCoord.z > 0.0) * texture2D(_LightTexture0, v_lightCoord.xy / v_lightCoord.w + 0.5).a
                * texture2D(_LightTextureB0, vec2(dot(v_lightCoord.xyz, v_lightCoord.xyz))).a;
#else
  float atten = 1.0;
#endif
  float diff = max(0.0, dot(dot(v_normal, v_normal) > 0.0 ? normalize(v_normal) : v_normal, normalize(v_toLight)));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * atten * ShadowAttenuation() * 2.0), albedo.a);
}
#endif
"
			}
		}
	}
	Pass {
		Name "PREPASS"
		Tags { "LightMode" = "PrePassBase" }
		Fog { Mode Off }
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
varying vec3 v_normal;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_normal = mat3(_Object2World) * _glesNormal;
}
#endif
#ifdef FRAGMENT
varying vec3 v_normal;
void main() {
  vec3 n = dot(v_normal, v_normal) > 0.0 ? normalize(v_normal) : v_normal;
  gl_FragColor = vec4(n * 0.5 + 0.5, 0.0);
}
#endif
"
			}
		}
	}
	Pass {
		Name "PREPASS"
		Tags { "LightMode" = "PrePassFinal" }
		ZWrite Off
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
uniform vec4 rarod_SHAr;
uniform vec4 rarod_SHAg;
uniform vec4 rarod_SHAb;
uniform vec4 rarod_SHBr;
uniform vec4 rarod_SHBg;
uniform vec4 rarod_SHBb;
uniform vec4 rarod_SHC;
varying vec2 v_uv;
varying vec3 v_sh;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = mat3(_Object2World) * _glesNormal;
  n = dot(n, n) > 0.0 ? normalize(n) : n;
  vec4 n4 = vec4(n, 1.0);
  vec4 nb = n.xyzz * n.yzzx;
  v_sh = vec3(dot(rarod_SHAr, n4), dot(rarod_SHAg, n4), dot(rarod_SHAb, n4))
       + vec3(dot(rarod_SHBr, nb), dot(rarod_SHBg, nb), dot(rarod_SHBb, nb))
       + rarod_SHC.rgb * (n.x * n.x - n.y * n.y);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform sampler2D _LightBuffer;
uniform vec4 _ScreenParams;
varying vec2 v_uv;
varying vec3 v_sh;
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
  vec3 light = texture2D(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#ifndef HDR_LIGHT_PREPASS_ON
  light = -log2(max(light, vec3(1.0 / 1024.0)));
#endif
  gl_FragColor = vec4(albedo.rgb * (light + v_sh), albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "HDR_LIGHT_PREPASS_ON" }
"!!GLES
#define HDR_LIGHT_PREPASS_ON 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
uniform vec4 rarod_SHAr;
uniform vec4 rarod_SHAg;
uniform vec4 rarod_SHAb;
uniform vec4 rarod_SHBr;
uniform vec4 rarod_SHBg;
uniform vec4 rarod_SHBb;
uniform vec4 rarod_SHC;
varying vec2 v_uv;
varying vec3 v_sh;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = mat3(_Object2World) * _glesNormal;
  n = dot(n, n) > 0.0 ? normalize(n) : n;
  vec4 n4 = vec4(n, 1.0);
  vec4 nb = n.xyzz * n.yzzx;
  v_sh = vec3(dot(rarod_SHAr, n4), dot(rarod_SHAg, n4), dot(rarod_SHAb, n4))
       + vec3(dot(rarod_SHBr, nb), dot(rarod_SHBg, nb), dot(rarod_SHBb, nb))
       + rarod_SHC.rgb * (n.x * n.x - n.y * n.y);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform sampler2D _LightBuffer;
uniform vec4 _ScreenParams;
varying vec2 v_uv;
varying vec3 v_sh;
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
  vec3 light = texture2D(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#ifndef HDR_LIGHT_PREPASS_ON
  light = -log2(max(light, vec3(1.0 / 1024.0)));
#endif
  gl_FragColor = vec4(albedo.rgb * (light + v_sh), albedo.a);
}
#endif
"
			}
		}
	}
}
SubShader {
	Tags { "RenderType"="Opaque" }
	LOD 100
	Pass {
		Name "BASE"
		Tags { "LightMode" = "Vertex" }
		Material {
			Diffuse [_Color]
			Ambient [_Color]
		}
		Lighting On
		SetTexture [_MainTex] {
			constantColor [_Color]
			Combine texture * primary DOUBLE, texture * constant
		}
	}
}
// The shadow passes, found by their light modes: depth (or the distance to a
// point light) into shadow maps, and the main light's shadows collected in
// screen space.
SubShader {
	Tags { "RenderType"="Opaque" }
	Pass {
		Name "CASTER"
		Tags { "LightMode" = "ShadowCaster" }
		Fog { Mode Off }
		ZWrite On ZTest LEqual Cull Off
		Offset 1, 1
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 rarod_LightShadowBias;
varying vec3 v_world;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_world = (_Object2World * _glesVertex).xyz;
#ifndef SHADOWS_CUBE
  // Directional maps (bias y = 1) move casters back by the light's bias.
  gl_Position.z += rarod_LightShadowBias.x * rarod_LightShadowBias.y * gl_Position.w;
#endif
}
#endif
#ifdef FRAGMENT
varying vec3 v_world;
#ifdef SHADOWS_CUBE
uniform vec4 _LightPositionRange;
void main() {
  float d = min(length(v_world - _LightPositionRange.xyz) * _LightPositionRange.w, 0.999);
  vec4 enc = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * d);
  gl_FragColor = enc - enc.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
}
#else
void main() { gl_FragColor = vec4(0.0); }
#endif
#endif
"
			}
			SubProgram "gles " {
				Keywords { "SHADOWS_CUBE" }
"!!GLES
#define SHADOWS_CUBE 1
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 rarod_LightShadowBias;
varying vec3 v_world;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_world = (_Object2World * _glesVertex).xyz;
#ifndef SHADOWS_CUBE
  // Directional maps (bias y = 1) move casters back by the light's bias.
  gl_Position.z += rarod_LightShadowBias.x * rarod_LightShadowBias.y * gl_Position.w;
#endif
}
#endif
#ifdef FRAGMENT
varying vec3 v_world;
#ifdef SHADOWS_CUBE
uniform vec4 _LightPositionRange;
void main() {
  float d = min(length(v_world - _LightPositionRange.xyz) * _LightPositionRange.w, 0.999);
  vec4 enc = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * d);
  gl_FragColor = enc - enc.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
}
#else
void main() { gl_FragColor = vec4(0.0); }
#endif
#endif
"
			}
		}
	}
	Pass {
		Name "COLLECTOR"
		Tags { "LightMode" = "ShadowCollector" }
		Fog { Mode Off }
		ZWrite On ZTest LEqual
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
varying vec3 v_world;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_world = (_Object2World * _glesVertex).xyz;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowFadeCenterAndType;
varying vec3 v_world;
void main() {
  vec4 coord = _World2Shadow * vec4(v_world, 1.0);
  float stored = texture2D(_ShadowMapTexture, coord.xy).r;
  float atten = coord.z > stored ? _LightShadowData.x : 1.0;
  float fade = clamp(distance(v_world, rarod_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
  gl_FragColor = vec4(min(atten + fade, 1.0));
}
#endif
"
			}
		}
	}
}
}
