Shader "Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
}
// Per-pixel lighting on ES 2.0: the main directional light, the four vertex
// lights and the ambient harmonics in the base pass, one additive pass per
// further pixel light. Lit colour = albedo x (light x N.L x attenuation x 2
// + vertex lights + harmonics), albedo = _MainTex x _Color.
SubShader {
	Tags { "RenderType"="Opaque" }
	LOD 200
	Pass {
		Name "FORWARD"
		Tags { "LightMode" = "ForwardBase" }
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
uniform vec4 rarod_SHAr;
uniform vec4 rarod_SHAg;
uniform vec4 rarod_SHAb;
uniform vec4 rarod_SHBr;
uniform vec4 rarod_SHBg;
uniform vec4 rarod_SHBb;
uniform vec4 rarod_SHC;
#ifdef VERTEXLIGHT_ON
uniform vec4 rarod_4LightPosX0;
uniform vec4 rarod_4LightPosY0;
uniform vec4 rarod_4LightPosZ0;
uniform vec4 rarod_4LightAtten0;
uniform vec4 rarod_LightColor[4];
#endif
varying vec3 v_vlight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  v_normal = n;
  vec4 n4 = vec4(n, 1.0);
  vec4 nb = n.xyzz * n.yzzx;
  v_vlight = vec3(dot(rarod_SHAr, n4), dot(rarod_SHAg, n4), dot(rarod_SHAb, n4))
           + vec3(dot(rarod_SHBr, nb), dot(rarod_SHBg, nb), dot(rarod_SHBb, nb))
           + rarod_SHC.rgb * (n.x * n.x - n.y * n.y);
#ifdef VERTEXLIGHT_ON
  vec3 world = (_Object2World * _glesVertex).xyz;
  vec4 tx = rarod_4LightPosX0 - world.x;
  vec4 ty = rarod_4LightPosY0 - world.y;
  vec4 tz = rarod_4LightPosZ0 - world.z;
  vec4 lengthSq = max(tx * tx + ty * ty + tz * tz, vec4(1e-6));
  vec4 ndotl = max(vec4(0.0), (tx * n.x + ty * n.y + tz * n.z) * inversesqrt(lengthSq));
  vec4 diff = ndotl / (1.0 + lengthSq * rarod_4LightAtten0);
  v_vlight += rarod_LightColor[0].rgb * diff.x + rarod_LightColor[1].rgb * diff.y
            + rarod_LightColor[2].rgb * diff.z + rarod_LightColor[3].rgb * diff.w;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
uniform vec4 _WorldSpaceLightPos0;
varying vec3 v_vlight;
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
  float diff = max(0.0, dot(normalize(v_normal), _WorldSpaceLightPos0.xyz));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * 2.0) + albedo.rgb * v_vlight, albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "VERTEXLIGHT_ON" }
"!!GLES
#define VERTEXLIGHT_ON 1
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
uniform vec4 rarod_SHAr;
uniform vec4 rarod_SHAg;
uniform vec4 rarod_SHAb;
uniform vec4 rarod_SHBr;
uniform vec4 rarod_SHBg;
uniform vec4 rarod_SHBb;
uniform vec4 rarod_SHC;
#ifdef VERTEXLIGHT_ON
uniform vec4 rarod_4LightPosX0;
uniform vec4 rarod_4LightPosY0;
uniform vec4 rarod_4LightPosZ0;
uniform vec4 rarod_4LightAtten0;
uniform vec4 rarod_LightColor[4];
#endif
varying vec3 v_vlight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  v_normal = n;
  vec4 n4 = vec4(n, 1.0);
  vec4 nb = n.xyzz * n.yzzx;
  v_vlight = vec3(dot(rarod_SHAr, n4), dot(rarod_SHAg, n4), dot(rarod_SHAb, n4))
           + vec3(dot(rarod_SHBr, nb), dot(rarod_SHBg, nb), dot(rarod_SHBb, nb))
           + rarod_SHC.rgb * (n.x * n.x - n.y * n.y);
#ifdef VERTEXLIGHT_ON
  vec3 world = (_Object2World * _glesVertex).xyz;
  vec4 tx = rarod_4LightPosX0 - world.x;
  vec4 ty = rarod_4LightPosY0 - world.y;
  vec4 tz = rarod_4LightPosZ0 - world.z;
  vec4 lengthSq = max(tx * tx + ty * ty + tz * tz, vec4(1e-6));
  vec4 ndotl = max(vec4(0.0), (tx * n.x + ty * n.y + tz * n.z) * inversesqrt(lengthSq));
  vec4 diff = ndotl / (1.0 + lengthSq * rarod_4LightAtten0);
  v_vlight += rarod_LightColor[0].rgb * diff.x + rarod_LightColor[1].rgb * diff.y
            + rarod_LightColor[2].rgb * diff.z + rarod_LightColor[3].rgb * diff.w;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
uniform vec4 _WorldSpaceLightPos0;
varying vec3 v_vlight;
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
  float diff = max(0.0, dot(normalize(v_normal), _WorldSpaceLightPos0.xyz));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * 2.0) + albedo.rgb * v_vlight, albedo.a);
}
#endif
"
			}
		}
	}
	Pass {
		Name "FORWARD_ADD"
		Tags { "LightMode" = "ForwardAdd" }
		ZWrite Off Blend One One
		Fog { Color (0,0,0,0) }
		Program "vp" {
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" }
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
uniform vec4 _WorldSpaceLightPos0;
varying vec3 v_toLight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  v_normal = normalize(mat3(_Object2World) * _glesNormal);
  vec4 world = _Object2World * _glesVertex;
  v_toLight = _WorldSpaceLightPos0.xyz;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_toLight;
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
  float atten = 1.0;
  float diff = max(0.0, dot(normalize(v_normal), normalize(v_toLight)));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * atten * 2.0), albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "POINT" }
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
uniform vec4 _WorldSpaceLightPos0;
uniform mat4 _LightMatrix0;
varying vec3 v_lightCoord;
varying vec3 v_toLight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  v_normal = normalize(mat3(_Object2World) * _glesNormal);
  vec4 world = _Object2World * _glesVertex;
  v_toLight = _WorldSpaceLightPos0.xyz - world.xyz;
  v_lightCoord = (_LightMatrix0 * world).xyz;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
uniform sampler2D _LightTexture0;
varying vec3 v_lightCoord;
varying vec3 v_toLight;
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
  float atten = texture2D(_LightTexture0, vec2(dot(v_lightCoord, v_lightCoord))).a;
  float diff = max(0.0, dot(normalize(v_normal), normalize(v_toLight)));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * atten * 2.0), albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "SPOT" }
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
varying vec3 v_normal;
uniform vec4 _WorldSpaceLightPos0;
uniform mat4 _LightMatrix0;
varying vec4 v_lightCoord;
varying vec3 v_toLight;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  v_normal = normalize(mat3(_Object2World) * _glesNormal);
  vec4 world = _Object2World * _glesVertex;
  v_toLight = _WorldSpaceLightPos0.xyz - world.xyz;
  v_lightCoord = _LightMatrix0 * world;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _LightColor0;
varying vec2 v_uv;
varying vec3 v_normal;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
varying vec4 v_lightCoord;
varying vec3 v_toLight;
void main() {
  vec4 albedo = texture2D(_MainTex, v_uv) * _Color;
  float atten = float(v_lightCoord.z > 0.0) * texture2D(_LightTexture0, v_lightCoord.xy / v_lightCoord.w + 0.5).a
                * texture2D(_LightTextureB0, vec2(dot(v_lightCoord.xyz, v_lightCoord.xyz))).a;
  float diff = max(0.0, dot(normalize(v_normal), normalize(v_toLight)));
  gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diff * atten * 2.0), albedo.a);
}
#endif
"
			}
		}
	}
}
SubShader {
	Tags { "RenderType"="Opaque" }
	LOD 100
	Pass {
		Name "BASE"
		Tags { "LightMode" = "Vertex" }
		Material {
			Diffuse [_Color]
			Ambient [_Color]
		}
		Lighting On
		SetTexture [_MainTex] {
			constantColor [_Color]
			Combine texture * primary DOUBLE, texture * constant
		}
	}
	Pass {
		Name "CASTER"
		Tags { "LightMode" = "ShadowCaster" }
		Fog { Mode Off }
		ZWrite On ZTest LEqual Cull Off
		Offset 1, 1
	}
}
}
