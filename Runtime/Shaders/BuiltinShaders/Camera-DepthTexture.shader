Shader "Hidden/Camera-DepthTexture" {
// The depth of opaque objects only: the colour written does not matter, the
// target is a depth texture.
SubShader {
	Tags { "RenderType"="Opaque" }
	Pass {
		Fog { Mode Off }
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
void main() {
  gl_FragColor = vec4(0.0);
}
#endif
"
			}
		}
	}
}
}
