Shader "Hidden/Internal-CombineDepthNormals" {
// The depth-normals texture from the light pre-pass: the camera's depth
// texture and the base pass's world normals, encoded as the depth-normals
// shader writes them (camera-space normal x and y in r and g, depth over the
// far distance in b and a).
SubShader {
	Pass {
		ZWrite Off ZTest Always Cull Off
		Fog { Mode Off }
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
varying vec2 v_uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _WorldToCamera;
uniform vec4 _ZBufferParams;
uniform vec4 _ProjectionParams;
varying vec2 v_uv;
void main() {
  float raw = texture2D(_CameraDepthTexture, v_uv).r;
  float depth = 1.0 / (_ZBufferParams.x * raw + _ZBufferParams.y);
  vec3 n = mat3(_WorldToCamera) * (texture2D(_CameraNormalsTexture, v_uv).rgb * 2.0 - 1.0);
  vec2 d = fract(vec2(1.0, 255.0) * min(depth, 0.999));
  d.x -= d.y / 255.0;
  gl_FragColor = raw >= 1.0 ? vec4(0.5, 0.5, 1.0, 1.0) : vec4(normalize(n).xy * 0.5 + 0.5, d);
}
#endif
"
			}
		}
	}
}
}
