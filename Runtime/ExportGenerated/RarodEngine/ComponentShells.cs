namespace RarodEngine
{
    // The engine classes that the component shortcuts return; their own
    // members come with their subsystems.
    public class Light : Behaviour
    {
    }

    public class ConstantForce : Behaviour
    {
    }

    public class GUIText : GUIElement
    {
    }

    public class NetworkView : Behaviour
    {
    }

    public class Joint : Component
    {
    }

    public class HingeJoint : Joint
    {
    }
}
