; Blink: drives pin 0 of port 0 of a KVX8A01 high and low in turn, with a counted delay
; between the two, for ever.
;
; Build it without a window:  kvxasm -a examples/blink/main.asm
; (the image goes to main.BIN, the listing to main.LST and the error log to main.ERR).

CHIP KVX8A01

PORT0   = 0D0h                  ; port 0 data register
PORT0M  = 0C0h                  ; port 0 mode register: a 1 bit makes its pin an output
DELAY   = 20h                   ; delay counter in RAM
STEPS   = 200                   ; passes of the delay loop per half period

reset:
        JMP     start           ; words 4 to 7 are kept free for the chip's test code
        ORG     8
interrupt:
        RETI                    ; no interrupt is enabled

start:
        MOV     A,#01h
        B0MOV   PORT0M,A           ; pin 0 of port 0 is an output
        MOV     A,#00h
        B0MOV   PORT0,A            ; and starts low
toggle:
        B0MOV   A,PORT0
        XOR     A,#01h          ; the other level
        B0MOV   PORT0,A
        CALL    wait
        JMP     toggle

; Counts DELAY down from STEPS to zero.
wait:
        MOV     A,#STEPS
        B0MOV   DELAY,A
wait_loop:
        DECMS   DELAY           ; skips the jump once the count reaches zero
        JMP     wait_loop
        RET
