using System.Collections;
using RarodEngine;

// Watches the last touch of every frame, measures its gesture (speed, angle
// from the vertical, vertical length, start and duration) and sends the
// record by name to the scripts of its own object: a swipe in mode 0, a hold
// release in mode 1, a pull release or cancel in mode 2.
public class GestureInput : MonoBehaviour
{
    public ArrayList speeds;
    public ArrayList moves;
    public ArrayList times;
    public float holdLimit;
    public float holdStart;
    public int mode;
    public bool touchActive;
    public bool holding;
    public bool finished;
    public float lastMove;
    public float lastDelta;
    public float startX;
    public float startY;
    public float endX;
    public float endY;
    public float startTime;
    public float editorSpeed;
    public bool movedDown;

    public const int ModeSwipe = 0;
    public const int ModeHold = 1;
    public const int ModePull = 2;

    // The iPhone player's platform number; elsewhere a mouse click swipes.
    public const int DevicePlatform = 8;

    const int kBegan = 0;
    const int kMoved = 1;
    const int kEnded = 3;
    const float kDegreesPerRadian = 57.296f;

    public GestureInput()
    {
        holdLimit = 0.5f;
        editorSpeed = 300f;
    }

    void Start()
    {
        mode = ModePull;
    }

    void Update()
    {
        UpdateFrame();
    }

    public void UpdateFrame()
    {
        if (Input.touchCount > 0)
        {
            Touch[] touches = Input.GetAllTouches();
            // Only the last finger of the list drives the gesture.
            Touch touch = touches[touches.Length - 1];
            float now = Time.time;
            switch (touch.Phase)
            {
                case kBegan:
                    speeds = new ArrayList();
                    moves = new ArrayList();
                    times = new ArrayList();
                    startTime = now;
                    startX = touch.Position.x;
                    startY = touch.Position.y;
                    touchActive = true;
                    holding = false;
                    finished = false;
                    GetGameObject().SendMessage(GameMessages.TouchBegan, touch.Position, SendMessageOptions.RequireReceiver);
                    break;
                case kMoved:
                    AddSample(touch);
                    if (holding)
                    {
                        if (mode == ModeSwipe && now - holdStart > holdLimit)
                            EndGesture(touch);
                    }
                    else if (touchActive)
                    {
                        holding = true;
                        holdStart = now;
                    }
                    break;
                case kEnded:
                    if (touchActive && !finished)
                        EndGesture(touch);
                    break;
            }
        }
        MouseStep(Application.platform);
    }

    // Outside the device a click of the left button is a full-height swipe
    // from the bottom centre.
    public void MouseStep(int platform)
    {
        if (platform == DevicePlatform || !Input.GetMouseButtonDown(0))
            return;
        Vector2 start = new Vector2(Screen.width / 2, 0.05f * Screen.height);
        GestureRecord record = new GestureRecord((int)editorSpeed, 0f, 1.0f, start, 0f);
        GetGameObject().SendMessage(GameMessages.Swipe, record, SendMessageOptions.RequireReceiver);
    }

    public void ResetTouch()
    {
        touchActive = false;
        holding = false;
        finished = false;
    }

    public void SetMode(int value)
    {
        mode = value;
    }

    public float CurrentSpeed()
    {
        return lastMove / lastDelta;
    }

    void AddSample(Touch touch)
    {
        int width = Screen.width;
        int height = Screen.height;
        float diagonal = Mathf.Sqrt(width * width + height * height);
        float move = touch.DeltaPosition.Length();
        lastMove = move / diagonal * 100f;
        lastDelta = Time.deltaTime;
        // Small moves count as samples only while pulling.
        if (mode == ModePull || lastMove > 1.0f)
        {
            speeds.Add(lastMove / lastDelta);
            moves.Add(lastMove);
            times.Add(lastDelta);
        }
        if (touch.Position.y < startY)
            movedDown = true;
    }

    static float Mean(ArrayList values)
    {
        if (values == null || values.Count == 0)
            return 1.0f;
        float sum = 0f;
        for (int i = 0; i < values.Count; i++)
            sum += (float)values[i];
        return sum / values.Count;
    }

    void EndGesture(Touch touch)
    {
        float duration = Time.time - startTime;
        endX = touch.Position.x;
        endY = touch.Position.y;
        AddSample(touch);

        int speed = (int)Mean(speeds);
        float angle = 0f;
        if (endY != startY)
        {
            float dx = Mathf.AbsFloat(endX - startX);
            float dy = Mathf.AbsFloat(endY - startY);
            float squared = dx * dx + dy * dy;
            // The ratio is taken squared: 45 degrees reads as 60.
            angle = Mathf.Acos(dy * dy / squared) * kDegreesPerRadian;
            if (endX < startX)
                angle = -angle;
        }
        float length = Mathf.AbsFloat(endY - startY) / Screen.height;
        GestureRecord record = new GestureRecord(speed, angle, length, new Vector2(startX, startY), duration);

        if (mode == ModeSwipe)
            GetGameObject().SendMessage(GameMessages.Swipe, record, SendMessageOptions.RequireReceiver);
        else if (mode == ModeHold)
            GetGameObject().SendMessage(GameMessages.HoldRelease, record, SendMessageOptions.RequireReceiver);
        else if (mode == ModePull)
        {
            if (endY < startY)
                GetGameObject().SendMessage(GameMessages.PullRelease, record, SendMessageOptions.RequireReceiver);
            else
                GetGameObject().SendMessage(GameMessages.PullCancelled, null, SendMessageOptions.RequireReceiver);
        }

        touchActive = false;
        holding = false;
        movedDown = false;
        finished = true;
    }
}
