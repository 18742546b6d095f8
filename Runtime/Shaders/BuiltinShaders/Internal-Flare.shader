Shader "Hidden/Internal-Flare" {
// Lens-flare sprites: _FlareTexture x vertex colour, added over the frame,
// in front of everything.
SubShader {
	Tags { "RenderType"="Overlay" }
	Pass {
		ZWrite Off ZTest Always Cull Off Fog { Mode Off }
		Blend One One
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_color = _glesColor;
  v_uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _FlareTexture;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
  gl_FragColor = texture2D(_FlareTexture, v_uv) * v_color;
}
#endif
"
			}
		}
	}
}
SubShader {
	Tags { "RenderType"="Overlay" }
	Pass {
		Lighting Off ZWrite Off ZTest Always Cull Off Fog { Mode Off }
		Blend One One
		BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
		SetTexture [_FlareTexture] { combine texture * primary }
	}
}
}
