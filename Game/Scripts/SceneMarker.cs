using RarodEngine;

// Marks an object in the scene; it has no behaviour of its own.
public class SceneMarker : MonoBehaviour
{
}
