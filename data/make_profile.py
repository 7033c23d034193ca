"""Makes the default thrust profile: the thrust of one booster, records 1 s
apart, from a piecewise-linear shape (time s, thrust MN) scaled so that the
impulse flown until separation at 128.4 s leaves about 3 t unburnt.

It writes only to the file it is given: `make_profile.py data/s1.dat`
rewrites the shipped profile, `make_profile.py -` prints it."""
import argparse
import bisect
import sys

parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0].replace("\n", " "))
parser.add_argument("output", metavar="OUTPUT", help="file to write, or - for standard output")
args = parser.parse_args()

knots = [(0,0),(1,15.0),(5,15.4),(10,15.8),(20,16.2),(30,15.9),(38,14.6),(45,13.2),(52,12.6),(60,12.8),
         (70,13.6),(80,14.0),(90,13.6),(100,12.0),(108,9.8),(115,7.0),(120,4.6),(124,2.9),(128,1.6),(132,0.75),(136,0.35),(140,0.14),(145,0.04),(150,0.01)]
def shape(t):
    ts=[k[0] for k in knots]
    i=bisect.bisect_right(ts,t)-1
    if i>=len(knots)-1: return knots[-1][1]
    (t0,f0),(t1,f1)=knots[i],knots[i+1]
    return f0+(f1-f0)*(t-t0)/(t1-t0)
times=list(range(1,151))
def impulse(vals, tend=128.4):
    I=0.5*vals[0]*1.0
    for k in range(1,len(times)):
        t0,t1=times[k-1],times[k]
        if t1<=tend: I+=0.5*(vals[k-1]+vals[k])*(t1-t0)
        else:
            f=vals[k-1]+(vals[k]-vals[k-1])*(tend-t0)/(t1-t0)
            I+=0.5*(vals[k-1]+f)*(tend-t0); break
    return I
target=(632489-3000)*2605.4
base=[shape(t)*1e6 for t in times]
# keep the first record fixed; scale the rest so the impulse hits the target
I1=0.5*base[0]
rest=impulse(base)-I1
s=(target-I1)/rest
vals=[base[0]]+[v*s for v in base[1:]]
vals=[round(v) for v in vals]
print("scale",s,"residual kg",632489-impulse(vals)/2605.4, "total impulse", impulse(vals,150), file=sys.stderr)
text = "".join(f"{t:.1f} {v}\r\n" for t, v in zip(times, vals))
if args.output == "-":
    sys.stdout.buffer.write(text.encode())
else:
    with open(args.output, 'w', newline='') as f:
        f.write(text)
