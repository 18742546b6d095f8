Shader "Hidden/Internal-PrePassCollectShadows" {
Properties {
	_ShadowMapTexture ("", 2D) = "" {}
}
// A directional light's shadow map collected to screen space: per pixel the
// light's share left after shadowing (1 lit, 1 - strength in shadow), from
// the camera's depth texture and the far-plane rays the quad's corners bring
// as normals.
SubShader {
	Pass {
		ZWrite Off ZTest Always Cull Off
		Fog { Mode Off }
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
varying vec2 v_uv;
varying vec3 v_ray;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy;
  v_ray = _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _ShadowMapTexture;
uniform mat4 _CameraToWorld;
uniform mat4 _World2Shadow;
uniform vec4 _ZBufferParams;
uniform vec4 _LightShadowData;
uniform vec4 rarod_ShadowFadeCenterAndType;
uniform sampler2D _CameraNormalsTexture;
uniform vec4 rarod_ShadowTexelBias;
varying vec2 v_uv;
varying vec3 v_ray;
void main() {
  float eye = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, v_uv).r + _ZBufferParams.w);
  vec3 world = (_CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0)).xyz;
  vec4 coord = _World2Shadow * vec4(world, 1.0);
  // A depth bias that follows the map's texel (x: the depth one texel spans
  // facing the light) grown by the slope to the light of the surface whose
  // normal the base pass wrote; past the map's far plane nothing is shadowed.
  vec3 n = texture2D(_CameraNormalsTexture, v_uv).rgb * 2.0 - 1.0;
  vec3 toLight = vec3(_World2Shadow[0][2], _World2Shadow[1][2], _World2Shadow[2][2]);
  float c = dot(n, n) > 0.0 ? abs(dot(normalize(n), normalize(toLight))) : 1.0;
  float bias = 0.002 + rarod_ShadowTexelBias.x * (1.0 + min(sqrt(1.0 - c * c) / max(c, 0.1), 10.0));
  float shadowed = coord.z - bias > texture2D(_ShadowMapTexture, coord.xy).r && coord.z < 1.0 ? _LightShadowData.x : 1.0;
  float fade = clamp(distance(world, rarod_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
  gl_FragColor = vec4(min(shadowed + fade, 1.0));
}
#endif
"
			}
		}
	}
}
}
