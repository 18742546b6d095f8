Shader "Hidden/Internal-GUITexture" {
Properties { _MainTex ("Texture", 2D) = "white" {} }
// GUI textures and the scripts' texture drawing: texture x vertex colour x 2,
// so the default grey (0.5) shows the texture as it is.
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
  gl_FragColor = texture2D(_MainTex, v_uv) * v_color * 2.0;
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
		SetTexture [_MainTex] { combine texture * primary double, texture * primary double }
	}
}
}
