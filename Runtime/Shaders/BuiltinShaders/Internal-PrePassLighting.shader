Shader "Hidden/Internal-PrePassLighting" {
Properties {
	_LightTexture0 ("", 2D) = "" {}
	_LightTextureB0 ("", 2D) = "" {}
	_ShadowMapTexture ("", any) = "" {}
}
// One light into the light buffer, from the depth and the normals of the
// base pass: pass 0 multiplies exp2(-light) into a buffer cleared to white
// (the final pass takes -log2 of it), pass 1 adds the light itself into a
// high-dynamic-range buffer cleared to black. The light buffer's alpha is
// left alone.
SubShader {
	Pass {
		ZWrite Off ZTest Always Cull Off
		Blend DstColor Zero
		Fog { Mode Off }
		Program "vp" {
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" }
"!!GLES
#define DIRECTIONAL 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(exp2(-light), 1.0);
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
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(exp2(-light), 1.0);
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
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "DIRECTIONAL_COOKIE" }
"!!GLES
#define DIRECTIONAL_COOKIE 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "POINT_COOKIE" }
"!!GLES
#define POINT_COOKIE 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
"!!GLES
#define DIRECTIONAL 1
#define SHADOWS_SCREEN 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(exp2(-light), 1.0);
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
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(exp2(-light), 1.0);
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
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
			}
		}
	}
	Pass {
		ZWrite Off ZTest Always Cull Off
		Blend One One
		Fog { Mode Off }
		Program "vp" {
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" }
"!!GLES
#define DIRECTIONAL 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(light, 0.0);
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
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(light, 0.0);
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
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(light, 0.0);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "DIRECTIONAL_COOKIE" }
"!!GLES
#define DIRECTIONAL_COOKIE 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(light, 0.0);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "POINT_COOKIE" }
"!!GLES
#define POINT_COOKIE 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(light, 0.0);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
"!!GLES
#define DIRECTIONAL 1
#define SHADOWS_SCREEN 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(light, 0.0);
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
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(light, 0.0);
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
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
varying vec3 v_ray;
varying float v_shape;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  // A screen quad brings its camera-space corner rays as normals; a light's
  // shape has none and is placed in the world.
  v_shape = dot(_glesNormal, _glesNormal) > 0.0 ? 0.0 : 1.0;
  v_ray = v_shape > 0.5 ? (_WorldToCamera * (_Object2World * _glesVertex)).xyz : _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _CameraToWorld;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec3 v_ray;
varying float v_shape;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowTexelBias;
#endif
void main() {
  // Each pixel of a convex shape is covered once by its front faces and once
  // by its back faces: keep one of them.
  if (v_shape > 0.5 && !gl_FrontFacing)
    discard;
  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec3 n = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  vec3 toLight = -_LightDir.xyz;
  float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
  atten = texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  vec3 toLight = _LightPos.xyz - world;
  float atten = texture2D(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w)).a;
#ifdef SPOT
  // The light matrix's w is minus the depth along the spot's axis.
  vec4 coord = _LightMatrix0 * vec4(world, 1.0);
  atten *= float(coord.w < 0.0) * texture2D(_LightTexture0, coord.xy / coord.w).a;
#endif
#endif
#if defined(SHADOWS_SCREEN)
  atten *= texture2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  vec4 s = _World2Shadow * vec4(world, 1.0);
  vec3 p = s.xyz / s.w;
  atten *= p.z - 0.002 > texture2D(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
  // The cube faces keep the distance to the light over its range, in four bytes.
  vec3 fromLight = world - _LightPositionRange.xyz;
  float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  // A share of the distance that follows the face's texel (y: the angle one
  // texel spans) grown by the slope of the surface to the light.
  float c = abs(dot(n, normalize(fromLight)));
  float bias = 0.03 + rarod_ShadowTexelBias.y * min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0);
  atten *= length(fromLight) * _LightPositionRange.w * (1.0 - bias) > stored ? _LightShadowData.x : 1.0;
#endif
  vec3 light = _LightColor.rgb * (max(0.0, dot(n, normalize(toLight))) * atten);
  gl_FragColor = vec4(light, 0.0);
}
#endif
"
			}
		}
	}
}
}
