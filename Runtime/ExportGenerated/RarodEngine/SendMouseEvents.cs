using System;

namespace RarodEngine
{
    // One kind of pointer hit: the object hit and the camera it was hit through.
    public struct MouseHitRecord
    {
        public GameObject target;
        public Camera camera;

        public void SendMessage(string name)
        {
            target.SendMessage(name, null, SendMessageOptions.DontRequireReceiver);
        }

        public static bool Compare(MouseHitRecord a, MouseHitRecord b)
        {
            return Object.SameObject(a.target, b.target) && Object.SameObject(a.camera, b.camera);
        }

        // A destroyed target or camera counts as no hit.
        public static bool IsSet(MouseHitRecord record)
        {
            return Object.DifferentObject(record.target, null) && Object.DifferentObject(record.camera, null);
        }

        public static implicit operator bool(MouseHitRecord record)
        {
            return IsSet(record);
        }
    }

    // Once a frame the player loop asks what the pointer is over and sends
    // the mouse messages: index 0 is what a camera's GUI layer hits, index 1
    // what a camera's ray hits in the physics scene.
    public class SendMouseEvents
    {
        // The messages a target's scripts receive.
        const string kMouseEnter = "OnPointEnter";
        const string kMouseOver = "OnPointOver";
        const string kMouseExit = "OnPointExit";
        const string kMouseDown = "OnPointDown";
        const string kMouseDrag = "OnPointDrag";
        const string kMouseUp = "OnPointUp";
        const string kMouseUpAsButton = "OnPointUpAsButton";

        // The layer that ignores raycasts.
        const int kIgnoreRaycastMask = 4;

        static MouseHitRecord[] m_LastHit = { new MouseHitRecord(), new MouseHitRecord() };
        static MouseHitRecord[] m_MouseDownHit = { new MouseHitRecord(), new MouseHitRecord() };

        public SendMouseEvents()
        {
        }

        static void DoSendMouseEvents(int mouseUsed, int skipRTCameras)
        {
            MouseHitRecord[] hits = { new MouseHitRecord(), new MouseHitRecord() };
            Vector3 mouse = Input.mousePosition;
            Camera[] cameras = Camera.allCameras;
            if (mouseUsed == 0)
            {
                foreach (Camera camera in cameras)
                {
                    if (skipRTCameras != 0 && Object.DifferentObject(camera.targetTexture, null))
                        continue;
                    if (!camera.GetPixelRect().ContainsPoint3(mouse))
                        continue;
                    GUILayer layer = camera.GetComponent(typeof(GUILayer)) as GUILayer;
                    if (Object.IsAlive(layer))
                    {
                        GUIElement element = layer.HitTest(mouse);
                        if (Object.IsAlive(element))
                        {
                            hits[0].target = element.GetGameObject();
                            hits[0].camera = camera;
                        }
                    }
                    if (camera.eventMask == 0)
                        continue;
                    float far = camera.farClipPlane;
                    if (far > 0.0f)
                    {
                        Ray ray = camera.ScreenPointToRay(mouse);
                        int mask = camera.cullingMask & camera.eventMask & ~kIgnoreRaycastMask;
                        RaycastHit hit;
                        if (Physics.RaycastAlong(ray, out hit, far, mask))
                        {
                            Rigidbody body = hit.GetRigidbody();
                            hits[1].target = Object.IsAlive(body) ? body.GetGameObject() : hit.GetCollider().GetGameObject();
                            hits[1].camera = camera;
                            continue;
                        }
                    }
                    // A camera that clears its colour hides what the cameras before it hit.
                    CameraClearFlags flags = camera.clearFlags;
                    if (flags == CameraClearFlags.Skybox || flags == CameraClearFlags.SolidColor)
                    {
                        hits[1].target = null;
                        hits[1].camera = null;
                    }
                }
            }
            for (int i = 0; i < hits.Length; i++)
                SendEvents(i, hits[i]);
        }

        static void SendEvents(int i, MouseHitRecord hit)
        {
            bool down = Input.GetMouseButtonDown(0);
            bool held = Input.GetMouseButton(0);
            if (down)
            {
                if (MouseHitRecord.IsSet(hit))
                {
                    m_MouseDownHit[i] = hit;
                    m_MouseDownHit[i].SendMessage(kMouseDown);
                }
            }
            else if (!held)
            {
                if (MouseHitRecord.IsSet(m_MouseDownHit[i]))
                {
                    if (MouseHitRecord.Compare(hit, m_MouseDownHit[i]))
                        m_MouseDownHit[i].SendMessage(kMouseUpAsButton);
                    m_MouseDownHit[i].SendMessage(kMouseUp);
                    m_MouseDownHit[i] = new MouseHitRecord();
                }
            }
            else if (MouseHitRecord.IsSet(m_MouseDownHit[i]))
            {
                m_MouseDownHit[i].SendMessage(kMouseDrag);
            }

            if (MouseHitRecord.Compare(hit, m_LastHit[i]))
            {
                if (MouseHitRecord.IsSet(hit))
                    hit.SendMessage(kMouseOver);
            }
            else
            {
                if (MouseHitRecord.IsSet(m_LastHit[i]))
                    m_LastHit[i].SendMessage(kMouseExit);
                if (MouseHitRecord.IsSet(hit))
                {
                    hit.SendMessage(kMouseEnter);
                    hit.SendMessage(kMouseOver);
                }
            }
            m_LastHit[i] = hit;
        }
    }
}
