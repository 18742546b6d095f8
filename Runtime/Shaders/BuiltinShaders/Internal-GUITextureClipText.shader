Shader "Hidden/Internal-GUITextureClipText" {
Properties { _MainTex ("Texture", 2D) = "white" {} }
// Immediate-mode GUI text: the vertex colour, its alpha times the font
// texture's alpha, cut by the clip texture.
SubShader {
	Pass {
		Lighting Off Cull Off ZTest Always ZWrite Off Fog { Mode Off }
		Blend SrcAlpha OneMinusSrcAlpha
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
  float a = v_color.a * texture2D(_MainTex, v_uv).a * texture2D(_GUIClipTexture, v_clip).a;
  gl_FragColor = vec4(v_color.rgb, a);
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
  float a = v_color.a * texture2D(_MainTex, v_uv).a;
  gl_FragColor = vec4(v_color.rgb, a);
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
		Blend SrcAlpha OneMinusSrcAlpha
		BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
		SetTexture [_MainTex] { combine primary, texture alpha * primary }
		SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
	}
}
}
