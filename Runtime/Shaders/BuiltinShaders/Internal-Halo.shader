Shader "Hidden/Internal-Halo" {
// Halos: camera-facing discs whose colour fades out with the render
// settings' falloff texture, added onto what is drawn.
SubShader {
	Tags { "RenderType"="Overlay" }
	Pass {
		Lighting Off Cull Off ZWrite Off Fog { Mode Off }
		Blend SrcAlpha One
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
uniform sampler2D _HaloFalloff;
varying vec4 v_color;
varying vec2 v_uv;

void main() {
  gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(_HaloFalloff, v_uv).a);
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
		Lighting Off Cull Off ZWrite Off Fog { Mode Off }
		Blend SrcAlpha One
		BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
		SetTexture [_HaloFalloff] { combine primary, primary * texture }
	}
}
}
