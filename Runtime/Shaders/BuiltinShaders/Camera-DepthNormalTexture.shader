Shader "Hidden/Camera-DepthNormalTexture" {
// Opaque objects' camera-space normal in r and g (x and y, 0.5 + 0.5 n) and
// their depth over the far distance in b and a, 8 bits in each.
SubShader {
	Tags { "RenderType"="Opaque" }
	Pass {
		Fog { Mode Off }
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _WorldToCamera;
uniform vec4 _ProjectionParams;
varying vec4 v_nz;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  vec4 world = _Object2World * _glesVertex;
  v_nz.xyz = mat3(_WorldToCamera) * (mat3(_Object2World) * _glesNormal);
  v_nz.w = (_WorldToCamera * world).z / _ProjectionParams.z;
}
#endif
#ifdef FRAGMENT
varying vec4 v_nz;
void main() {
  vec2 n = normalize(v_nz.xyz).xy * 0.5 + 0.5;
  vec2 d = fract(vec2(1.0, 255.0) * clamp(v_nz.w, 0.0, 0.999));
  d.x -= d.y / 255.0;
  gl_FragColor = vec4(n, d);
}
#endif
"
			}
		}
	}
}
}
