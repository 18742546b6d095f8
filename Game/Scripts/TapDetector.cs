using RarodEngine;

// On the drag surface: every touch that meets the surface's own collider
// drags the launcher's held object there; once none does, it is let go.
public class TapDetector : MonoBehaviour
{
    public GameController controller;
    public RaycastHit hit;
    public bool idle;

    const float kRayLength = 5000f;

    public TapDetector()
    {
        idle = true;
    }

    void Update()
    {
        UpdateFrame();
    }

    public void UpdateFrame()
    {
        bool touched = false;
        Touch[] touches = Input.GetAllTouches();
        if (touches.Length > 0)
        {
            Camera view = Camera.main;
            Collider surface = collider;
            for (int i = 0; i < touches.Length; i++)
            {
                Vector2 position = touches[i].Position;
                Ray ray = view.ScreenPointToRay(new Vector3(position.x, position.y, 0f));
                if (surface.Raycast(ray, out hit, kRayLength))
                {
                    controller.DragHeldObject(hit.GetPoint());
                    idle = false;
                    touched = true;
                }
            }
        }
        if (!touched && !idle)
        {
            controller.ReleaseHeldObject();
            idle = true;
        }
    }
}
