using RarodEngine;

// One measured gesture, as the launcher's receivers read it.
public class GestureRecord
{
    // Mean speed in percent of the screen diagonal per second.
    public int speed;
    // Degrees from the vertical; negative when the finger moved left.
    public float angle;
    // Vertical extent as a fraction of the screen height.
    public float length;
    // Seconds from touch down to the end of the gesture.
    public float duration;
    // Where the touch went down: screen pixels, origin bottom left.
    public Vector2 startPosition;

    public GestureRecord(int speed, float angle, float length, Vector2 startPosition, float duration)
    {
        this.speed = speed;
        this.angle = angle;
        this.length = length;
        this.startPosition = startPosition;
        this.duration = duration;
    }
}
