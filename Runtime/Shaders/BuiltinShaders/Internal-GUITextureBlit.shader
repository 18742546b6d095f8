Shader "Hidden/Internal-GUITextureBlit" {
Properties { _MainTex ("Texture", 2D) = "white" {} }
// Immediate-mode GUI drawing without blending: texture x vertex colour,
// nothing written outside the clip's visible area.
SubShader {
	Pass {
		Lighting Off Cull Off ZTest Always ZWrite Off Fog { Mode Off }
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform vec4 _MainTex_ST;
varying vec4 v_color;
varying vec2 v_uv;
uniform mat4 glstate_matrix_modelview0;
uniform mat4 _GUIClipTextureMatrix;
varying vec2 v_clip;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_color = _glesColor;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  v_clip = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
varying vec4 v_color;
varying vec2 v_uv;
uniform sampler2D _GUIClipTexture;
varying vec2 v_clip;
void main() {
  if (texture2D(_GUIClipTexture, v_clip).a < 0.5)
    discard;
  gl_FragColor = texture2D(_MainTex, v_uv) * v_color;
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "GUI_INSIDE_CLIP" }
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform vec4 _MainTex_ST;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_color = _glesColor;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
  gl_FragColor = texture2D(_MainTex, v_uv) * v_color;
}
#endif
"
			}
		}
	}
}
SubShader {
	Pass {
		Lighting Off Cull Off ZTest Always ZWrite Off Fog { Mode Off }
		AlphaTest Greater 0.5
		BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
		SetTexture [_MainTex] { combine texture * primary }
		SetTexture [_GUIClipTexture] { combine previous, texture alpha }
	}
}
}
