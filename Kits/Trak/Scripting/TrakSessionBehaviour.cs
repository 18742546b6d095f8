using RarodEngine;

// The AR session component on the AR camera, as far as the game switches
// it: the per-frame switch, off unless set. The camera image, video
// background and tracker work it gates come with the AR layer's session;
// until then the per-frame routine has nothing to skip.
public class TrakSessionBehaviour : MonoBehaviour
{
    public bool updatesOn;

    public void SetUpdatesOn()
    {
        updatesOn = true;
    }

    public void SetUpdatesOff()
    {
        updatesOn = false;
    }
}
