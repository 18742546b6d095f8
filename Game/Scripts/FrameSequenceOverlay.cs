using System.Collections;
using RarodEngine;

// A square overlay of the screen's height that plays its pictures forward in
// 0.1 s, holds the last for 0.2 s, plays them backward and hides. Its state
// is set at Start only, so a reactivated overlay hides without replaying.
public class FrameSequenceOverlay : MonoBehaviour
{
    public Texture[] frames;
    public Rect overlayRect;
    public float startTime;
    public int frameIndex;
    public float frameDuration;
    public float elapsed;
    public bool reversing;
    public bool holding;

    void Start()
    {
        overlayRect = new Rect((Screen.width - Screen.height) / 2, 0f, Screen.height, Screen.height);
        startTime = Time.time;
        frameDuration = 0.1f / frames.Length;
        frameIndex = 0;
        reversing = false;
        holding = false;
    }

    void Update()
    {
        if (holding)
            return;
        elapsed = Time.time - startTime;
        frameIndex = (int)(elapsed / frameDuration);
        if (reversing)
        {
            frameIndex = frames.Length - frameIndex - 1;
            if (frameIndex < 0)
            {
                frameIndex = 0;
                GetGameObject().active = false;
            }
        }
        if (frameIndex >= frames.Length && !reversing)
        {
            reversing = true;
            holding = true;
            frameIndex = frames.Length - 1;
            StartCoroutineFromIterator(new HideRoutine(this));
        }
    }

    void OnGUI()
    {
        GUI.DrawTextureInRect(overlayRect, frames[frameIndex]);
    }

    // Holds the last picture for 0.2 s, then lets the sequence run backward.
    public class HideRoutine : IEnumerator
    {
        int state;
        object current;
        readonly FrameSequenceOverlay owner;

        public HideRoutine(FrameSequenceOverlay owner)
        {
            this.owner = owner;
        }

        public object Current { get { return current; } }

        public object GetCurrent() { return current; }

        public bool MoveNext()
        {
            switch (state)
            {
            case 0:
                current = new WaitForSeconds(0.2f);
                state = 1;
                return true;
            case 1:
                owner.holding = false;
                owner.startTime = Time.time;
                state = -1;
                return false;
            default:
                return false;
            }
        }

        public void Dispose() { state = -1; }

        public void Reset()
        {
            throw new System.NotSupportedException();
        }
    }
}
