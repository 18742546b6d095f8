using RarodEngine;

// The game's message bus: sends one named message to every scene object on
// its list. Objects that have no receiver of that name ignore it silently.
public class MessageBroadcaster : MonoBehaviour
{
    public GameObject[] listeners;

    static MessageBroadcaster instance;

    void Awake()
    {
        instance = this;
    }

    public void Broadcast(string message, object argument)
    {
        if (listeners == null)
            return;
        for (int i = 0; i < listeners.Length; i++)
        {
            GameObject listener = listeners[i];
            // Unassigned slots and destroyed objects both compare equal to null.
            if (listener != null)
                listener.SendMessage(message, argument, SendMessageOptions.DontRequireReceiver);
        }
    }

    public static void BroadcastToAll(string message, object argument)
    {
        if (instance != null)
            instance.Broadcast(message, argument);
    }
}
