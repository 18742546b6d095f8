Shader "Unlit/Texture" {
Properties {
	_MainTex ("Base (RGB)", 2D) = "white" {}
}
// The texture as it is: no lighting, no colour.
SubShader {
	Tags { "RenderType"="Opaque" }
	Pass {
		Lighting Off
		SetTexture [_MainTex] { combine texture }
	}
}
}
