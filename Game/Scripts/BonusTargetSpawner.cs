using RarodEngine;

// Places the bonus target in the scene from the third stage on, a new one
// for every flick, and removes it when the game ends.
public class BonusTargetSpawner : MonoBehaviour
{
    public const int FirstPlacingStage = 3;
    public const int MaxTurnDegrees = 14;
    public const int MinDistance = 520;
    public const int MaxDistance = 689;
    public const int MinHeight = 300;
    public const int MaxHeight = 499;
    public const float RemoveDelay = 0.5f;

    public GameObject firstPrefab;
    public GameObject bonusPrefab;
    public Transform origin;
    public Transform aim;
    public GameObject current;
    public EffectEventRelay currentRelay;
    public int currentKind;
    // Targets may be placed (stage 3 and later).
    public bool placing;

    public void OnStage(ScoreRules rules)
    {
        placing = rules.GetStage() >= FirstPlacingStage;
    }

    public void Refresh()
    {
        if (placing && !GameSession.IsGameOver())
        {
            Spawn();
            return;
        }
        if (current != null)
            currentRelay.DestroySelf(RemoveDelay);
        current = null;
        currentRelay = null;
    }

    // The messages that refresh the target.
    public void OnFlickResolved() { Refresh(); }
    public void OnStartGame() { Refresh(); }
    public void OnRestartGame() { Refresh(); }
    public void OnGameOver() { Refresh(); }
    public void OnTargetFound() { Refresh(); }

    public void RemoveCurrentSoon()
    {
        if (current != null)
            currentRelay.DestroySelf(RemoveDelay);
    }

    public void HideCurrent()
    {
        if (current != null)
            current.SetActive(false);
    }

    public void ShowCurrent()
    {
        if (current != null)
            current.SetActive(true);
    }

    // The bus names of the hide, show and remove messages.
    public void OnBreakStreak() { RemoveCurrentSoon(); }
    public void OnPause() { HideCurrent(); }
    public void OnOverlayShown() { HideCurrent(); }
    public void OnTargetLost() { HideCurrent(); }
    public void OnResume() { ShowCurrent(); }
    public void OnOverlayHidden() { ShowCurrent(); }

    public void Spawn()
    {
        if (current != null)
        {
            currentRelay.Dismiss(RemoveDelay);
            current = null;
            currentRelay = null;
        }
        Vector3 place = NextPlace();
        GameObject clone = Object.InstantiateAt(bonusPrefab, place, Quaternion.MakeIdentity()) as GameObject;
        current = clone;
        currentRelay = clone != null ? clone.GetComponent(typeof(EffectEventRelay)) as EffectEventRelay : null;
        currentKind = 1;
        if (clone == null)
            return;
        Transform t = clone.transform;
        t.LookAtTarget(origin);
        Vector3 angles = t.GetEulerAngles();
        t.SetEulerAngles(new Vector3(0f, angles.y, 0f));
    }

    // Along origin's direction towards aim, turned by up to 14 whole degrees
    // either way about the world's vertical axis, measured from the world
    // origin.
    public Vector3 NextPlace()
    {
        GameObject pointer = new GameObject("BonusTargetPointer");
        Transform t = pointer.transform;
        t.SetPosition(origin.GetPosition());
        t.LookAtTarget(aim);
        int angle = Random.RangeInt(0, MaxTurnDegrees + 1);
        if (Random.RangeInt(0, 2) == 1)
            angle = -angle;
        t.RotateAboutPoint(Vector3.AllZeros, Vector3.NegativeUnitY, angle);
        Vector3 f = t.GetForward();
        Object.DestroyNow(pointer);
        int distance = Random.RangeInt(MinDistance, MaxDistance + 1);
        int height = Random.RangeInt(MinHeight, MaxHeight + 1);
        return new Vector3(f.x * distance, height, f.z * distance);
    }
}
