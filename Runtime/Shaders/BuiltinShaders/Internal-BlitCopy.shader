Shader "Hidden/BlitCopy" {
Properties { _MainTex ("Texture", 2D) = "white" {} }
// A texture copied over the whole target, nothing blended, depth left alone.
SubShader {
	Pass {
		ZTest Always Cull Off ZWrite Off Fog { Mode Off }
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
precision mediump float;
uniform sampler2D _MainTex;
varying vec2 v_uv;
void main() {
  gl_FragColor = texture2D(_MainTex, v_uv);
}
#endif
"
			}
		}
	}
}
SubShader {
	Pass {
		ZTest Always Cull Off ZWrite Off Fog { Mode Off }
		SetTexture [_MainTex] { combine texture }
	}
}
}
