using RarodEngine;

// A pooled projectile: shows its variant, leaves a trail, casts a shadow on
// the ground, plays a landing sound at its first touch of the ground, fades
// out and goes back to its start place after a fixed time.
public class FlickProjectile : MonoBehaviour
{
    public GameObject shadow;
    public GameObject decoration;
    public SoundManager sounds;
    public AudioClip[] landClips;
    public Shader bodyShader;
    public Shader fadeShader;
    public GameObject body;
    public Material variantTrailMaterial;
    public Material trailMaterial;
    public float lifetime;
    public float fadeDelay;
    public float normalSpeed;
    public bool landed;
    public bool flying;
    public bool velocityCaptured;
    public Vector3 launchVelocity;
    public Vector3 startPosition;
    public float launchTime;
    public float alpha;

    // The scene's ground object and the shader the body fades with.
    public const string GroundName = "Ground";
    public const string FadeShaderName = "Transparent/Diffuse";

    public const float VariantTrailTime = 0.5f;
    public const float VariantTrailStartWidth = 120f;
    public const float VariantTrailEndWidth = 90f;
    public const float TrailTime = 0.3f;
    public const float TrailStartWidth = 70f;
    public const float TrailEndWidth = 30f;

    const float kFadeRate = 2.0f;

    public FlickProjectile()
    {
        lifetime = 4.0f;
        fadeDelay = 3.5f;
        normalSpeed = 300f;
        alpha = 1.0f;
    }

    TrailRenderer Trail()
    {
        return (TrailRenderer)GetComponent(typeof(TrailRenderer));
    }

    Material BodyMaterial()
    {
        return body.renderer.material;
    }

    void Start()
    {
        startPosition = GetTransform().GetPosition();
        bodyShader = BodyMaterial().shader;
        fadeShader = Shader.Find(FadeShaderName);
        trailMaterial = Trail().material;
        // The older retina devices skip the collisions among the scene's own layers.
        if (DeviceTable.oldRetinaPhone)
        {
            Physics.IgnoreLayerPair(8, 9);
            Physics.IgnoreLayerPair(8, 10);
            Physics.IgnoreLayerPair(9, 10);
        }
    }

    void Update()
    {
        UpdateFrame();
    }

    public void RestoreLook()
    {
        Material material = BodyMaterial();
        material.shader = bodyShader;
        alpha = 1f;
        Color colour = material.color;
        colour.a = 1f;
        material.color = colour;
    }

    public void OnLaunched()
    {
        RestoreLook();
        Trail().enabled = true;
        launchTime = Time.time;
        flying = true;
    }

    public void SetVariant(bool variant)
    {
        decoration.SetActiveRecursively(variant);
        if (variant)
        {
            TrailRenderer trail = Trail();
            trail.material = variantTrailMaterial;
            trail.time = VariantTrailTime;
            trail.startWidth = VariantTrailStartWidth;
            trail.endWidth = VariantTrailEndWidth;
        }
    }

    public void ResetProjectile()
    {
        decoration.SetActiveRecursively(false);
        TrailRenderer trail = Trail();
        trail.enabled = false;
        trail.material = trailMaterial;
        trail.time = TrailTime;
        trail.startWidth = TrailStartWidth;
        trail.endWidth = TrailEndWidth;
        shadow.renderer.enabled = true;
        rigidbody.isKinematic = true;
        landed = false;
        flying = false;
        velocityCaptured = false;
        GetTransform().SetPosition(startPosition);
        RestoreLook();
    }

    public void UpdateFrame()
    {
        if (flying && !velocityCaptured)
        {
            launchVelocity = rigidbody.velocity;
            velocityCaptured = true;
        }
        if (flying)
        {
            float since = Time.time - launchTime;
            if (since >= fadeDelay)
                FadeStep();
            if (since >= lifetime)
                ResetProjectile();
        }
        Vector3 position = GetTransform().GetPosition();
        shadow.transform.SetPosition(new Vector3(position.x, 0f, position.z));
    }

    // Half a second from opaque to gone.
    void FadeStep()
    {
        Material material = BodyMaterial();
        if (alpha == 1f)
        {
            shadow.renderer.enabled = false;
            material.shader = fadeShader;
        }
        Color colour = material.color;
        colour.a = alpha;
        material.color = colour;
        alpha -= kFadeRate * Time.deltaTime;
    }

    void OnCollisionEnter(Collision collision)
    {
        if (collision.GetGameObject().name != GroundName || landed)
            return;
        landed = true;
        // The upper bound is excluded, so the last clip is never drawn.
        System.Random draw = new System.Random();
        int index = draw.Next(0, landClips.Length - 1);
        sounds.PlayEffect(landClips[index]);
    }

    // The larger horizontal component of the captured velocity becomes the
    // normal speed; a velocity without horizontal speed is left as it is.
    public void NormalizeVelocity()
    {
        Vector3 v = launchVelocity;
        float x = Mathf.AbsFloat(v.x);
        float z = Mathf.AbsFloat(v.z);
        if (x == 0f && z == 0f)
            return;
        if (z < x)
            v = v * (1f / (x / normalSpeed));
        else
            v = v * (1f / (z / normalSpeed));
        launchVelocity = v;
        rigidbody.velocity = v;
    }
}
