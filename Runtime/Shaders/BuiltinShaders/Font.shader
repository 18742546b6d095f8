Shader "GUI/Text Shader" {
Properties {
	_MainTex ("Font Texture", 2D) = "white" {}
	_Color ("Text Color", Color) = (1,1,1,1)
}
// 3D text: the vertex colour times _Color, alpha times the font texture's.
SubShader {
	Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
	Pass {
		Lighting Off Cull Off ZWrite Off Fog { Mode Off }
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
uniform vec4 _Color;
void main() {
  vec4 c = v_color * _Color;
  gl_FragColor = vec4(c.rgb, c.a * texture2D(_MainTex, v_uv).a);
}
#endif
"
			}
		}
	}
}
SubShader {
	Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
	Pass {
		Lighting Off Cull Off ZWrite Off Fog { Mode Off }
		Blend SrcAlpha OneMinusSrcAlpha
		BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
		SetTexture [_MainTex] { constantColor [_Color] combine constant * primary, texture alpha * primary }
	}
}
}
