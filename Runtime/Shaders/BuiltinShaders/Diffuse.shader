Shader "Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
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
