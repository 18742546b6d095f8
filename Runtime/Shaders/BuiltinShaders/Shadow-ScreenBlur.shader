Shader "Hidden/Shadow-ScreenBlur" {
Properties {
	_MainTex ("", 2D) = "white" {}
}
// The mean of eight taps of a screen-space shadow texture, spread by
// _BlurOffsets0..7.
SubShader {
	Pass {
		ZTest Always Cull Off ZWrite Off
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
uniform sampler2D _MainTex;
uniform vec4 _BlurOffsets0;
uniform vec4 _BlurOffsets1;
uniform vec4 _BlurOffsets2;
uniform vec4 _BlurOffsets3;
uniform vec4 _BlurOffsets4;
uniform vec4 _BlurOffsets5;
uniform vec4 _BlurOffsets6;
uniform vec4 _BlurOffsets7;
varying vec2 v_uv;
vec2 Tap(vec4 offset) {
#ifdef ROTATED
  // Each pixel turns the taps its own way, so that their pattern does not show.
  float a = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453) * 6.2831853;
  float c = cos(a), s = sin(a);
  return v_uv + vec2(c * offset.x - s * offset.y, s * offset.x + c * offset.y);
#else
  return v_uv + offset.xy;
#endif
}
void main() {
  float sum = texture2D(_MainTex, Tap(_BlurOffsets0)).r + texture2D(_MainTex, Tap(_BlurOffsets1)).r
            + texture2D(_MainTex, Tap(_BlurOffsets2)).r + texture2D(_MainTex, Tap(_BlurOffsets3)).r
            + texture2D(_MainTex, Tap(_BlurOffsets4)).r + texture2D(_MainTex, Tap(_BlurOffsets5)).r
            + texture2D(_MainTex, Tap(_BlurOffsets6)).r + texture2D(_MainTex, Tap(_BlurOffsets7)).r;
  gl_FragColor = vec4(sum * 0.125);
}
#endif
"
			}
		}
	}
}
}
